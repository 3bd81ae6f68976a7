// Waiters signing in while scripts load bare pages (GET / and nothing else) or sign one user in
// page after page. Run on purpose, never by ctest, on a Release build:
//   WEB_TESTPAGE=build/release/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/sign_in_flood.mjs [address|addresses|proxy|user ...]
// address:   10 bare loads a second from the waiters' own address (the restaurant's NAT);
// addresses: 100 a second from 40 addresses (127.0.0.2 ... 127.0.0.41), the waiters elsewhere;
// proxy:     the same through the trusted proxy, one X-Forwarded-For address a page;
// For each, 5 waiters one after the other open the page in chromium, type their password over
// 5 s and tap sign in: how many reach the main menu (goal: at least 4 of 5).
// user:      500 sign-ins with one password from one address; then a page from another
//            address, and its sign-in (goal: it gets its page and signs in).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, sel, input } from '../e2e/program.mjs';
import { PageClient, sleep } from './page_client.mjs';

const PHASES = process.argv.slice(2).length ? process.argv.slice(2) : ['address', 'addresses', 'proxy', 'user'];
const WAITERS = 5;
const PASSWORD = '5551234';
const PROXY = '127.0.0.50';

function logLines(program) {
  return readFileSync(join(program.dir, 'servanto.log'), 'utf8').split('\r\n').map((l) => l.split('\t').pop());
}

// Bare loads at `perSecond`, each from `from(i)` (an address, and headers); the answers counted.
function flood(port, perSecond, from) {
  const counts = {};
  let i = 0, due = 0;
  const timer = setInterval(() => {
    for (due += perSecond / 20; due >= 1; due--) {
      const { address, headers } = from(i++);
      new PageClient(port, { address, headers }).load()
        .then((p) => { counts[p.status] = (counts[p.status] || 0) + 1; })
        .catch(() => { counts.error = (counts.error || 0) + 1; });
    }
  }, 50);
  return { counts, stop: () => clearInterval(timer), sent: () => i };
}

let busyPages = 0;

// One waiter: the page, the password typed over about 5 s, sign in. True at the main menu. The
// "come back later" page (503 while too many sessions are still ending) is loaded again, as a
// waiter would, and counted.
async function waiter(program) {
  const page = await program.ctx.newPage();
  for (;;) {
    const res = await page.goto(program.base);
    if (res.status() !== 503) break;
    busyPages++;
    await sleep(1000);
  }
  await page.waitForSelector(`${sel('BLogin')} .btn-text:not(:text-is("enter"))`);
  try {
    await page.type(input('mPassword'), PASSWORD, { delay: 5000 / PASSWORD.length });
    await page.click(sel('BLogin'));
    await page.waitForSelector(sel('MainmForm'), { timeout: 20000 });
    return true;
  } catch (e) {
    const shown = await page.locator('.msgbox .msg-text').allTextContents().catch(() => []);
    console.log(`  a waiter did not sign in: ${e.message.split('\n')[0]}${shown.length ? `; the page says ${shown.join(' / ')}` : ''}`);
    return false;
  } finally {
    await page.close();
  }
}

async function waitersUnder(name, from, perSecond, settings = {}) {
  const program = await startProgram({ extra: settings });
  busyPages = 0;
  try {
    const port = Number(new URL(program.base).port);
    const f = flood(port, perSecond, from);
    await sleep(10000);  // the limits are reached before the first waiter comes
    let signedIn = 0;
    for (let w = 0; w < WAITERS; w++) signedIn += await waiter(program);
    f.stop();
    await sleep(2000);
    const lines = logLines(program);
    const count = (re) => lines.filter((l) => re.test(l)).length;
    console.log(`${name}: ${signedIn} of ${WAITERS} waiters signed in (${busyPages} of their page loads answered ` +
      `"come back later"); ${f.sent()} bare loads ` +
      `(${Object.entries(f.counts).map(([k, v]) => `${v} x ${k}`).join(', ')}); ended to make room: ` +
      `${count(/made room: its page never called back/)} never called back, ` +
      `${count(/made room: no key or tap/)} without a key or tap, ` +
      `${count(/made room: its user's last key/)} after their user's last key or tap`);
  } finally {
    await program.stop();
  }
}

async function oneUser() {
  const program = await startProgram({}, { browser: false });
  try {
    const port = Number(new URL(program.base).port);
    const t0 = performance.now();
    let made = 0, signed = 0, refused = 0;
    const pages = [];
    const one = async () => {
      const p = await new PageClient(port).load();
      if (p.status !== 200) { refused++; return; }
      made++;
      pages.push(p);
      const pass = await p.pollFor('mPassword');
      await p.event(p.names.get('BLogin'), 'click', {}, { [pass]: PASSWORD });
      try {
        await p.pollFor('MainmForm');
        signed++;
      } catch { /* ended meanwhile */ }
    };
    for (let i = 0; i < 500; i += 25) await Promise.all(Array.from({ length: 25 }, one));
    const took = (performance.now() - t0) / 1000;
    await sleep(2000);
    let alive = 0;
    for (const p of pages) {
      const r = await p.request('GET', `/s/${p.sid}/poll?ack=${p.applied}`);
      const j = JSON.parse(r.text);
      if (!j.expired && !(j.ops || []).some((o) => o.op === 'end')) alive++;
      p.close();
    }
    const other = await new PageClient(port, { address: '127.0.0.2' }).load();
    let otherIn = false;
    if (other.status === 200) {
      const pass = await other.pollFor('mPassword');
      await other.event(other.names.get('BLogin'), 'click', {}, { [pass]: '2222' });
      otherIn = await other.pollFor('MainmForm').then(() => true, () => false);
    }
    const lines = logLines(program);
    console.log(`user: ${made} pages signed in ${signed} times with one password in ${took.toFixed(1)} s ` +
      `(${refused} pages refused); still signed in afterwards: ${alive}; ` +
      `${lines.filter((l) => /signed in elsewhere/.test(l)).length} ended as signed in elsewhere; ` +
      `another address: page ${other.status}, ${otherIn ? 'signed in' : 'NOT signed in'}`);
  } finally {
    await program.stop();
  }
}

for (const phase of PHASES) {
  if (phase === 'address') await waitersUnder(phase, () => ({}), 10);
  if (phase === 'addresses') await waitersUnder(phase, (i) => ({ address: `127.0.0.${2 + (i % 40)}` }), 100);
  if (phase === 'proxy') {
    await waitersUnder(phase, (i) => ({ address: PROXY, headers: { 'X-Forwarded-For': `203.0.113.${1 + (i % 40)}` } }),
      100, { TrustedProxy: PROXY });
  }
  if (phase === 'user') await oneUser();
}
