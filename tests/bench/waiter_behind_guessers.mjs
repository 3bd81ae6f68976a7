// Six pages guess passwords from one address while a waiter at the same address (as behind the
// restaurant's NAT) signs in with the right password: how long the waiter waits, and whether the
// guessers' attempts after the waiter's success still wait as long as before it. Run on purpose,
// never by ctest (about four minutes: the waits are the program's own):
//   WEB_TESTPAGE=build/release/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/waiter_behind_guessers.mjs
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, sel, input, message } from '../e2e/program.mjs';

const GUESSERS = 6;
const WARM_UP = 45000; // the guessers reach the longest wait first
const AFTER = 1; // answers each guesser waits for after the waiter's success

const program = await startProgram({ extra: { MaxSessions: 100 } });
const seconds = (ms) => (ms / 1000).toFixed(1);
let stopping = false;
try {
  const open = async () => {
    const page = await program.ctx.newPage();
    page.setDefaultTimeout(600000);
    await page.goto(program.base);
    await page.waitForSelector(`${sel('BLogin')} .btn-text:not(:text-is("enter"))`);
    return page;
  };
  const guessers = await Promise.all(Array.from({ length: GUESSERS }, open));
  let waiterIn = 0;
  const answersAfter = guessers.map(() => 0);
  const guess = async (page, g) => {
    for (let n = 0; !stopping; n++) {
      await page.fill(input('mPassword'), String(1000 + g * 1000 + n));
      await page.click(sel('BLogin'));
      const text = await message(page);
      if (text !== 'Пароль не вірний') throw new Error(`guesser ${g}: ${text}`);
      if (waiterIn && ++answersAfter[g] >= AFTER) return;
    }
  };
  const guessing = guessers.map((p, g) => guess(p, g).catch((e) => (stopping ? null : Promise.reject(e))));
  await new Promise((r) => setTimeout(r, WARM_UP));

  const waiter = await open();
  await waiter.fill(input('mPassword'), 'adm9000');
  const t0 = performance.now();
  await waiter.click(sel('BLogin'));
  await waiter.waitForSelector(sel('MainmForm'));
  const waited = performance.now() - t0;
  waiterIn = 1;
  console.log(`waiter behind ${GUESSERS} guessing pages signed in after ${seconds(waited)} s`);
  await Promise.all(guessing);
  stopping = true;

  // The log: each guesser's failure is counted on, and its wait stays the longest one.
  const lines = readFileSync(join(program.dir, 'servanto.log'), 'utf8').split('\n');
  const success = lines.findIndex((l) => l.includes('Вхід: ') && !l.includes('Невдалий'));
  const failures = (l) => Number(/невдалих спроб поспіль (\d+)/.exec(l)?.[1] ?? 0);
  const delay = (l) => Number(/затримано на (\d+) мс/.exec(l)?.[1] ?? 0);
  const before = lines.slice(0, success).filter((l) => l.includes('Невдалий вхід'));
  const after = lines.slice(success + 1).filter((l) => l.includes('Невдалий вхід'));
  console.log(lines[success].split('\t').pop());
  console.log(`guesses before the success: ${before.length}, the last counted ${failures(before.at(-1))}, ` +
    `waited ${delay(before.at(-1))} ms`);
  console.log(`guesses after it: ${after.length}, counted ${after.map(failures).join(', ')}; ` +
    `waited ${after.map(delay).join(', ')} ms`);
  const free = after.filter((l) => delay(l) < delay(before.at(-1)) || failures(l) <= failures(before.at(-1)));
  console.log(free.length ? `FREE TRIES after the waiter's success: ${free.length}` : 'no free tries after the waiter\'s success');
  for (const p of [...guessers, waiter]) await p.close();
} finally {
  stopping = true;
  await program.stop();
}
