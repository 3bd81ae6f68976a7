// What pages can make the program hold in events not yet run. Run on purpose, never by ctest,
// on a Release build:
//   WEB_TESTPAGE=build/release/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/event_memory.mjs
// 1. An address past its free sign-in tries; 30 pages of it each tap sign in once (each then
//    waits in the address's queue) and send 1000 events of 60 000 characters each.
// 2. 8 signed-in waiters (chromium), each with the row editor open on a table of its own; each
//    page sends 1000 key-ups of 60 000 characters for the order screen's search behind it.
// The program's resident memory before and after, per page (goal: at most 4 MB a page), and how
// many events were taken and how many refused.
import { startProgram, sel, signIn, settled, openTable } from '../e2e/program.mjs';
import { PageClient, sleep, rssMb } from './page_client.mjs';

const ADDRESS = '127.0.0.5';
const QUEUED = 30;
const WAITERS = 8;
const EVENTS = 1000;
const BIG = 'x'.repeat(60000);

const program = await startProgram({});
try {
  const pid = program.server.pid;
  const port = Number(new URL(program.base).port);
  const tables = Array.from({ length: WAITERS }, (_, i) => 131 + i);
  program.isql(tables.map((id, i) => 'insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) ' +
    `values (${id}, 100, ${320 + 100 * Math.floor(i / 3)}, ${20 + 100 * (i % 3)}, '${id - 100}', 1, 0);`).join('\n'));

  // 1. The address's free tries go first.
  const guesser = await new PageClient(port, { address: ADDRESS }).load();
  const gPass = await guesser.pollFor('mPassword');
  for (let i = 0; i < 6; i++) {
    await guesser.event(guesser.names.get('BLogin'), 'click', {}, { [gPass]: `wrong${i}` });
    await guesser.pollForMore('msg');
  }
  await sleep(2000);
  const before = await rssMb(pid);
  const pages = [];
  for (let i = 0; i < QUEUED; i++) {
    const p = await new PageClient(port, { address: ADDRESS }).load();
    const pass = await p.pollFor('mPassword');
    await p.event(p.names.get('BLogin'), 'click', {}, { [pass]: `queued${i}` });
    pages.push({ p, pass });
  }
  await sleep(1000);
  const made = await rssMb(pid);
  const counts = {};
  await Promise.all(pages.map(async ({ p, pass }) => {
    for (let i = 0; i < EVENTS; i++) {
      const status = await p.event(pass, 'keyup', { key: 65 }, { [pass]: BIG }).catch(() => 'error');
      counts[status] = (counts[status] || 0) + 1;
    }
  }));
  await sleep(1000);
  const after = await rssMb(pid);
  console.log(`${QUEUED} pages waiting in their address's sign-in queue, ${EVENTS} events of 60 000 characters each: ` +
    `${Object.entries(counts).map(([k, v]) => `${v} x ${k}`).join(', ')}`);
  console.log(`  resident: ${before.toFixed(0)} MB before the pages, ${made.toFixed(0)} MB with them, ` +
    `${after.toFixed(0)} MB after the events: ${((after - before) / QUEUED).toFixed(2)} MB a page ` +
    `(${((after - made) / QUEUED).toFixed(2)} MB of it the events)`);
  for (const { p } of pages) p.close();
  guesser.close();

  // 2. Waiters with the row editor open.
  const waiters = [];
  for (const id of tables) {
    const page = await program.open([], undefined, await program.newContext());
    await signIn(page, '2222');
    await openTable(page, String(id - 100));
    await page.locator(`${sel('mGrid')} .list-row`).filter({ hasText: 'Борщ український' }).first().click();
    await page.waitForSelector(`${sel('UnimBillrow')}:visible`);
    await settled(page);
    waiters.push(page);
  }
  await sleep(1000);
  const editors = await rssMb(pid);
  const results = await Promise.all(waiters.map((page) => page.evaluate(async ({ n, big }) => {
    const app = window.servanto;
    const id = document.querySelector('[data-name="SearchText"]').dataset.id;
    const out = {};
    let seq = app.seq + 1000;
    for (let i = 0; i < n; i++) {
      const ev = { seq, id, type: 'keyup', args: { key: 65 }, vals: { [id]: big } };
      const r = await fetch(`/s/${app.sid}/ev`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ ev: [ev] }) });
      if (r.status === 200) seq++;
      out[r.status] = (out[r.status] || 0) + 1;
    }
    return out;
  }, { n: EVENTS, big: BIG })));
  await sleep(1000);
  const keyed = await rssMb(pid);
  const total = {};
  for (const r of results) for (const [k, v] of Object.entries(r)) total[k] = (total[k] || 0) + v;
  console.log(`${WAITERS} signed-in waiters with the row editor open, ${EVENTS} key-ups of 60 000 characters behind it each: ` +
    `${Object.entries(total).map(([k, v]) => `${v} x ${k}`).join(', ')}`);
  console.log(`  resident: ${editors.toFixed(0)} MB before, ${keyed.toFixed(0)} MB after: ` +
    `${((keyed - editors) / WAITERS).toFixed(2)} MB a session`);
} finally {
  await program.stop();
}
