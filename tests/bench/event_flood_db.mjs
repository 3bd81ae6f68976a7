// Pages sending events as fast as the program takes them, against a database on a private
// Firebird server (tests/bench/fbserver.mjs), as restaurants run their back office. Run on
// purpose, never by ctest, on a Release build:
//   WEB_TESTPAGE=build/release/tests/web/web_testpage node tests/bench/event_flood_db.mjs
// 1. One page not signed in sends "focus" events on the password (they run no handler), then
//    key-ups there (their handler runs and needs no database): the requests the program sends
//    the server a second, counted as the data segments of its connections to the server's port
//    (goal: at most 5 a second).
// 2. The server is halted; 8 pages not signed in (made while it was up) send key-ups and focus
//    events: the program's CPU (goal: under half a core). Then the server is resumed: how long
//    until a page's sign-in works.
import { execFileSync } from 'node:child_process';
import { startProgram } from '../e2e/program.mjs';
import { startFbServer } from './fbserver.mjs';
import { PageClient, sleep, cpuSeconds } from './page_client.mjs';

const SECONDS = 10;

const server = await startFbServer('Super');
const program = await startProgram({}, { browser: false, dbServer: server });
const serverPort = server.host.split('/')[1];
// Data segments the program has sent the server, over all its connections to it.
const segments = () => {
  const out = execFileSync('ss', ['-tinH', `( dport = :${serverPort} )`], { encoding: 'utf8' });
  return [...out.matchAll(/data_segs_out:(\d+)/g)].reduce((n, m) => n + Number(m[1]), 0);
};

// Sends events of `type` on the page's password as fast as they are taken, until `until`.
async function flood(p, type, until) {
  const pass = p.names.get('mPassword');
  const statuses = {};
  while (performance.now() < until) {
    const s = await p.event(pass, type, type === 'keyup' ? { key: 65 } : {}).catch(() => 'error');
    statuses[s] = (statuses[s] || 0) + 1;
    if (s !== 200) await sleep(10);
    // The page keeps taking its operations, as a page does.
    if ((p.seq & 63) === 0) await p.request('GET', `/s/${p.sid}/poll?ack=${p.applied}`).then((r) => p.apply(JSON.parse(r.text).ops)).catch(() => {});
  }
  return statuses;
}

const describe = (statuses) => Object.entries(statuses).map(([k, v]) => `${v} x ${k}`).join(', ');

try {
  const pid = program.server.pid;
  const port = Number(new URL(program.base).port);
  const page = await new PageClient(port).load();
  await page.pollFor('mPassword');
  await sleep(2000);
  let s0 = segments();
  await sleep(SECONDS * 1000);
  console.log(`idle page: ${((segments() - s0) / SECONDS).toFixed(1)} requests to the server a second`);
  for (const type of ['focus', 'keyup']) {
    s0 = segments();
    const statuses = await flood(page, type, performance.now() + SECONDS * 1000);
    const n = Object.values(statuses).reduce((a, b) => a + b, 0);
    console.log(`one page sending ${type} events: ${(n / SECONDS).toFixed(0)} events a second (${describe(statuses)}), ` +
      `${((segments() - s0) / SECONDS).toFixed(1)} requests to the server a second`);
  }
  page.close();

  const pages = [];
  for (let i = 0; i < 8; i++) {
    const p = await new PageClient(port, { address: `127.0.0.${10 + i}` }).load();
    await p.pollFor('mPassword');
    pages.push(p);
  }
  server.halt();
  await sleep(1000);
  for (const type of ['keyup', 'focus']) {
    const c0 = await cpuSeconds(pid);
    const t0 = performance.now();
    const all = await Promise.all(pages.map((p) => flood(p, type, t0 + SECONDS * 1000)));
    const cpu = (await cpuSeconds(pid) - c0) / ((performance.now() - t0) / 1000);
    const total = {};
    for (const s of all) for (const [k, v] of Object.entries(s)) total[k] = (total[k] || 0) + v;
    const n = Object.values(total).reduce((a, b) => a + b, 0);
    console.log(`server down, 8 pages sending ${type} events: ${(n / SECONDS).toFixed(0)} events a second ` +
      `(${describe(total)}); the program used ${(cpu * 100).toFixed(0)} % of a core`);
  }
  server.resume();
  const resumed = performance.now();
  // A page of the eight signs in: its tap attaches again.
  const p = pages[0];
  const pass = p.names.get('mPassword');
  let tries = 0;
  for (;;) {
    tries++;
    await p.event(p.names.get('BLogin'), 'click', {}, { [pass]: '2222' });
    const msgs = p.seen.msg || 0;
    while (!p.names.has('MainmForm') && (p.seen.msg || 0) === msgs) await p.poll();
    if (p.names.has('MainmForm')) break;
    await sleep(200);
  }
  console.log(`server resumed: a page signed in ${((performance.now() - resumed) / 1000).toFixed(2)} s later, at its ` +
    `${tries}. tap`);
  for (const q of pages) q.close();
} finally {
  await program.stop();
  await server.stop();
}
