// A Firebird server restart under waiters on the order screen: the real program on a database
// of a private server, a few browser sessions each on a table of its own tapping a dish every
// second; the server is halted for 7 s and resumed. Prints the taps that failed (and of them
// those begun after the resume), the seconds from the resume to each session's first good tap
// and how long that tap took (the new attachment within it), and whether each tap that
// succeeded stored its dish once.
//   WEB_TESTPAGE=build/test/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/server_restart.mjs [sessions]
import { startProgram, sel, signIn, settled, openTable } from '../e2e/program.mjs';
import { startFbServer } from './fbserver.mjs';

const SESSIONS = Number(process.argv[2] ?? 3);
const DOWN_MS = 7000;
const dish = 'Борщ український';
const tables = Array.from({ length: SESSIONS }, (_, i) => 121 + i);

const server = await startFbServer('Super');
const program = await startProgram({ extra: { ShowDialog: 0 } }, { dbServer: server });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  program.isql(tables.map((id, i) =>
    `insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (${id}, 100, ${220 + 100 * Math.floor(i / 3)}, ${20 + 100 * (i % 3)}, '${id - 100}', 1, 0);`).join('\n'));
  const pages = [];
  for (const id of tables) {
    const page = await program.open([], undefined, await program.newContext());
    await signIn(page, '2222');
    await openTable(page, id - 100);
    pages.push({ id, page, good: 0, failed: 0, failedAfterResume: 0, firstGoodAfterResume: null, firstGoodTook: null });
  }
  // One tap: true when it stored its dish (no message came).
  const tap = async (p) => {
    await p.page.locator(`${sel('mGrid')} .list-row`).filter({ hasText: dish }).first().click();
    await settled(p.page);
    if (await p.page.locator('.msgbox').count()) {
      await p.page.click('.msgbox .btn');
      await p.page.waitForSelector('.msgbox', { state: 'detached' });
      p.failed++;
      return false;
    }
    p.good++;
    return true;
  };
  for (const p of pages) await tap(p);
  let resumedAt = null;
  let done = false;
  const loops = pages.map(async (p) => {
    while (!done) {
      const began = Date.now();
      const after = resumedAt !== null;
      const ok = await tap(p);
      if (!ok && after) p.failedAfterResume++;
      if (ok && resumedAt !== null && p.firstGoodAfterResume === null) {
        p.firstGoodAfterResume = (Date.now() - resumedAt) / 1000;
        p.firstGoodTook = (Date.now() - began) / 1000;
      }
      if (p.firstGoodAfterResume !== null) return;
      await sleep(1000);
    }
  });
  await sleep(500);
  server.halt();
  const haltedAt = Date.now();
  await sleep(DOWN_MS);
  server.resume();
  resumedAt = Date.now();
  console.log(`server down ${((resumedAt - haltedAt) / 1000).toFixed(1)} s`);
  await Promise.race([Promise.all(loops), sleep(60000)]);
  done = true;
  for (const p of pages) {
    const stored = program.row(
      'select count(*) as n from dealership03 d join invoice03 i on i.idkey = d.idinvoice03 ' +
      `where i.xf_table = ${p.id} and i.idsave = 0 and d.isgo <> 2;`).N;
    console.log(`table ${p.id}: taps failed ${p.failed} (${p.failedAfterResume} begun after the resume), good ${p.good}, rows stored ${stored}` +
      ` (${Number(stored) === p.good ? 'each good tap once' : 'MISMATCH'}), first good tap` +
      ` ${p.firstGoodAfterResume === null ? 'never' : `${p.firstGoodAfterResume.toFixed(2)} s`} after the resume` +
      ` (the tap took ${p.firstGoodTook?.toFixed(2)} s)`);
  }
} finally {
  await program.stop();
  await server.stop();
}
