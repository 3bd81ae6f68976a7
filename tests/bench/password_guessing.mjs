// Guesses 20 wrong passwords from one address on the login screen in chromium, as an attacker
// on the Wi-Fi would, and works out from the measured times how long 10 000 guesses (every
// four-digit ending) would take. Run on purpose, never by ctest, on a Release build (about
// three minutes: the waits are the program's own):
//   WEB_TESTPAGE=build/release/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/password_guessing.mjs
import { startProgram, sel, input, message } from '../e2e/program.mjs';

const GUESSES = 20;
const TOTAL = 10000;

// The program's rule: five free failures, then 1 s doubling up to 15 s.
const ruleWait = (failures) => (failures < 5 ? 0 : Math.min(1000 * 2 ** (failures - 5), 15000));
const ruleTotal = (n) => Array.from({ length: n }, (_, i) => ruleWait(i)).reduce((a, b) => a + b, 0);

const program = await startProgram();
try {
  const page = await program.ctx.newPage();
  // The longest wait is the rule's 15 s.
  page.setDefaultTimeout(60000);
  await page.goto(program.base);
  await page.waitForSelector(`${sel('BLogin')} .btn-text:not(:text-is("enter"))`);
  const times = [];
  for (let i = 0; i < GUESSES; i++) {
    const t0 = performance.now();
    await page.fill(input('mPassword'), String(1000 + i));
    await page.click(sel('BLogin'));
    const text = await message(page);
    times.push(performance.now() - t0);
    if (text !== 'Пароль не вірний') throw new Error(`guess ${i + 1}: ${text}`);
    console.log(`guess ${String(i + 1).padStart(2)}: ${(times[i] / 1000).toFixed(3)} s (rule ${ruleWait(i) / 1000} s)`);
  }
  const measured = times.reduce((a, b) => a + b, 0);
  const overhead = (measured - ruleTotal(GUESSES)) / GUESSES;
  const total = ruleTotal(TOTAL) + overhead * TOTAL;
  console.log(`${GUESSES} guesses: ${(measured / 1000).toFixed(1)} s measured, ${ruleTotal(GUESSES) / 1000} s of it the rule's waits, ` +
    `${overhead.toFixed(0)} ms per guess besides`);
  console.log(`${TOTAL} guesses from one address: ${(total / 1000).toFixed(0)} s = ${(total / 3600000).toFixed(1)} h = ` +
    `${(total / 86400000).toFixed(2)} days`);
  await page.close();
} finally {
  await program.stop();
}
