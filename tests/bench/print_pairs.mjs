// Two waiters on one bill without the bill claim (company option OP16 = 0), from outside: the
// real program on a database of a private Firebird server (over TCP, as a restaurant runs it),
// its print jobs in its spool folder, waiters in pairs in chromium pages, each pair on a table of
// its own. Run on purpose, on a Release build:
//   WEB_TESTPAGE=build/release/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/print_pairs.mjs [waiters] [rounds] [browsers] [programs]
// Round 0 is the empty-view print: A adds three dishes, B, whose screen still shows no rows,
// sends the order and A sends it 1 s later. Each further round both add a dish; one waiter sends
// the order, the other 0-300 ms later, and each adds a dish 0-300 ms after the other's print
// began (who goes first alternates). At the end each pair's two waiters send what is left.
// Then the kitchen and bar tickets (order tickets of the spool, read with pdftotext) are
// compared with the rows the database holds as sent, per table and dish, and the rows still
// unsent are counted. The waiters (a browser context each) run in `browsers` chromium
// processes; `programs` > 1 starts that many program processes on the one database and puts
// the two waiters of a pair on different ones. 200 waiters take about 17 GB with their browsers.
import { execFileSync } from 'node:child_process';
import { readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { launchSharedBrowser } from '../e2e/browser.mjs';
import { Program, sel, input, settled } from '../e2e/program.mjs';
import { startFbServer } from './fbserver.mjs';

const WAITERS = Number(process.argv[2] ?? 200);
const ROUNDS = Number(process.argv[3] ?? 5);
const BROWSERS = Number(process.argv[4] ?? 4);
const PROGRAMS = Number(process.argv[5] ?? 1);
const PAIRS = Math.floor(WAITERS / 2);
const PASSWORD = '2222';
// Ordinary dishes of the kitchen's first menu page (each tap stores one row of quantity 1).
const DISHES = ['Борщ український з пампушками', 'Солянка м\'ясна збірна', 'Крем-суп грибний',
  'Деруни зі сметаною', 'Котлета по-київськи', 'Вареники з картоплею та грибами'];
// Table keys and texts 401...: a ticket names its table by the text.
const FIRST_TABLE = 401;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const rand = (n) => Math.floor(Math.random() * (n + 1));
const squeeze = (t) => t.replace(/\s+/g, '');
// The spool's jobs already read: the order ticket's table and lines per dish, or null.
const read = new Map();

const server = await startFbServer('Super');
// The program processes; the first one's database is the one every program works on.
const programs = [];
const browsers = [];
try {
  for (let i = 0; i < PROGRAMS; ++i) {
    const p = new Program();
    p.dbServer = server;
    await p.start({ extra: { ShowDialog: 0 } }, false, 'Super');
    if (i > 0) {
      // A program process of its own on the first one's database (its own spool folder).
      rmSync(p.db, { force: true });
      p.db = programs[0].db;
      p.settings({ extra: { ShowDialog: 0 } });
    }
    programs.push(p);
  }
  const db = programs[0];
  db.isql('update company set op16 = 0;\n' + Array.from({ length: PAIRS }, (_, i) =>
    `insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (${FIRST_TABLE + i}, 100, ${220 + 100 * Math.floor(i / 3)}, ${20 + 100 * (i % 3)}, '${FIRST_TABLE + i}', 1, 0);`).join('\n'));

  for (let i = 0; i < BROWSERS; ++i) {
    browsers.push(await launchSharedBrowser());
  }

  // A waiter: a phone of its own (a browser context: its own connections to the program), its
  // page signed in and on the order screen of its table. (Pages sharing one context wait for
  // each other: a tap took seconds.)
  let made = 0;
  const waiter = async (table, program) => {
    const ctx = await browsers[made++ % BROWSERS].newContext({ viewport: { width: 390, height: 844 } });
    const page = await ctx.newPage();
    await page.goto(program.base);
    await page.waitForSelector(`${sel('BLogin')} .btn-text:not(:text-is("enter"))`);
    await page.fill(input('mPassword'), PASSWORD);
    await page.click(sel('BLogin'));
    await page.waitForSelector(sel('MainmForm'));
    await page.click(`${sel('MainmForm')} ${sel('UnimBitBtn1')}`);
    await page.waitForSelector(`${sel('mdlTables')}:visible`);
    await settled(page);
    await page.click(`${sel('HallScr100')} .btn:has(.btn-text:text-is("${table}"))`);
    await page.waitForSelector(`${sel('mdlSale')}:visible`);
    await settled(page);
    return { page, table, messages: [] };
  };
  // What a tap left in a message box is noted and the box closed.
  const boxes = async (w) => {
    while (await w.page.locator('.msgbox').count()) {
      w.messages.push(await w.page.locator('.msgbox .msg-text').first().textContent());
      await w.page.click('.msgbox .btn');
    }
  };
  const dish = async (w, name = DISHES[rand(DISHES.length - 1)]) => {
    await w.page.locator(`${sel('mGrid')} .list-row`).filter({ hasText: name }).first().click();
    await settled(w.page);
    await boxes(w);
  };
  const print = async (w) => {
    await w.page.click(`${sel('mdlSale')} .tbtn[data-btn="1"]`);
    await w.page.click(sel('UnimMenuItem1'));
    await settled(w.page);
    await boxes(w);
  };
  // Runs a waiter's actions at their times (ms after `t0`), one after the other.
  const timed = async (w, t0, actions) => {
    for (const [at, act] of actions.sort((a, b) => a[0] - b[0])) {
      const wait = t0 + at - Date.now();
      if (wait > 0) await sleep(wait);
      await act(w);
    }
  };

  // Sign-ins in groups, under the limit of pages not signed in from one address.
  const pairs = [];
  const started = Date.now();
  for (let i = 0; i < PAIRS; i += 8) {
    const group = [];
    for (let j = i; j < Math.min(PAIRS, i + 8); ++j) {
      const table = FIRST_TABLE + j;
      group.push(Promise.all([waiter(table, programs[0]), waiter(table, programs[1 % PROGRAMS])])
        .then(([a, b]) => { pairs[j] = { table, a, b }; }));
    }
    await Promise.all(group);
  }
  console.log(`${PAIRS * 2} waiters on ${PAIRS} tables in ${PROGRAMS} program(s), ${BROWSERS} browser(s), ` +
    `signed in and on the order screen in ${((Date.now() - started) / 1000).toFixed(1)} s`);

  // Round 0: the empty-view print.
  const t = Date.now();
  await Promise.all(pairs.map(async ({ a, b }) => {
    for (let k = 0; k < 3; ++k) await dish(a);
    await print(b);
    await sleep(1000);
    await print(a);
  }));
  const emptyView = counts();
  console.log(`round 0 (empty view) ${((Date.now() - t) / 1000).toFixed(1)} s`);

  // Per round and pair: how far apart the two prints were, and whether the table's tickets
  // and sent rows, equal before the round, differ after it.
  const rounds = [];
  let before = emptyView;
  for (let r = 1; r <= ROUNDS; ++r) {
    const began = Date.now();
    const gaps = new Map();
    await Promise.all(pairs.map(async ({ table, a, b }) => {
      await Promise.all([dish(a), dish(b)]);
      const [first, second] = r % 2 ? [a, b] : [b, a];
      const gap = rand(300);
      gaps.set(String(table), gap);
      const t0 = Date.now();
      await Promise.all([
        timed(first, t0, [[0, print], [gap + rand(300), (w) => dish(w)]]),
        timed(second, t0, [[gap, print], [rand(300), (w) => dish(w)]]),
      ]);
    }));
    const after = counts();
    for (const [table, gap] of gaps)
      rounds.push({ gap, broke: off(after, table) > off(before, table) });
    before = after;
    console.log(`round ${r}: ${((Date.now() - began) / 1000).toFixed(1)} s`);
  }
  // What is left goes with the last prints, A's and then B's (a tap the page answered late
  // may have stored its row after A's).
  await Promise.all(pairs.map(async ({ a, b }) => {
    await print(a);
    await print(b);
  }));
  const end = counts();

  report('after the empty-view round', emptyView);
  report(`after ${ROUNDS} rounds and the last prints`, end);
  const buckets = [[0, 50], [50, 100], [100, 301]].map(([lo, hi]) => {
    const in_ = rounds.filter((x) => x.gap >= lo && x.gap < hi);
    return `${lo}-${hi === 301 ? 300 : hi} ms apart: ${in_.filter((x) => x.broke).length} of ${in_.length}`;
  });
  console.log(`pair rounds whose tickets and sent rows came apart: ${buckets.join('; ')}`);
  const messages = pairs.flatMap(({ a, b }) => [...a.messages, ...b.messages]);
  const byText = {};
  for (const m of messages) byText[m] = (byText[m] ?? 0) + 1;
  console.log(`messages shown: ${messages.length}${messages.length ? ' ' + JSON.stringify(byText) : ''}`);
} finally {
  for (const b of browsers) await b.close().catch(() => {});
  for (const p of programs.reverse()) await p.stop().catch(() => {});
  await server.stop();
}

// How many ticket lines and sent rows of a table's dishes differ.
function off({ lines, sent }, table) {
  let n = 0;
  for (const d of DISHES) n += Math.abs((lines.get(`${table}|${d}`) ?? 0) - (sent.get(`${table}|${d}`) ?? 0));
  return n;
}

// The kitchen's and the bar's order-ticket lines and the database's rows, per table and dish:
// { lines: Map, sent: Map, unsent: Map, tickets }. Each job is read once (`read`).
function counts() {
  const sent = new Map();
  const unsent = new Map();
  const out = programs[0].isql(
    'set heading off; select i.idkey, i.xf_table, c.text, d.xf_print, count(*) from dealership03 d ' +
    'join invoice03 i on i.idkey = d.idinvoice03 join commodity c on c.idkey = d.idcommodity ' +
    `where i.xf_table >= ${FIRST_TABLE} and d.isgo <> 2 group by 1, 2, 3, 4;`);
  for (const line of out.split('\n')) {
    const m = /^\s*(\d+)\s+(\d+)\s+(.+?)\s+(\d+)\s+(\d+)\s*$/.exec(line);
    if (!m) continue;
    const [, , table, text, mark, n] = m;
    const key = `${table}|${text}`;
    const to = mark === '0' ? unsent : sent;
    to.set(key, (to.get(key) ?? 0) + Number(n));
  }
  const lines = new Map();
  let tickets = 0;
  const jobs = programs.flatMap((p) => readdirSync(p.spool).map((f) => join(p.spool, f)));
  for (const f of jobs) {
    if (!/\/(Kitchen|Bar)-[^/]*\.pdf$/.test(f)) continue;
    if (!read.has(f)) {
      const raw = execFileSync('pdftotext', ['-layout', f, '-'], { encoding: 'utf8' });
      // The ticket's table line: the table's text, which is its key here.
      const table = /^\s*(\d+)\s*$/m.exec(raw)?.[1];
      const order = raw.includes('Замовлення') && !raw.includes('Скасування');
      const flat = squeeze(raw);
      read.set(f, order && table ? { table, dishes: DISHES.map((d) => flat.split(squeeze(d)).length - 1) } : null);
    }
    const job = read.get(f);
    if (!job) continue;
    tickets++;
    DISHES.forEach((d, i) => {
      if (job.dishes[i]) lines.set(`${job.table}|${d}`, (lines.get(`${job.table}|${d}`) ?? 0) + job.dishes[i]);
    });
  }
  return { lines, sent, unsent, tickets };
}

function report(when, { lines, sent, unsent, tickets }) {
  const keys = new Set([...lines.keys(), ...sent.keys()]);
  let doubled = 0, missing = 0, mismatched = 0, rows = 0;
  const tables = new Set();
  for (const k of keys) {
    const l = lines.get(k) ?? 0;
    const s = sent.get(k) ?? 0;
    rows += s;
    if (l !== s) {
      mismatched++;
      tables.add(k.split('|')[0]);
      if (l > s) doubled += l - s; else missing += s - l;
    }
  }
  let left = 0;
  for (const n of unsent.values()) left += n;
  console.log(`${when}: ${tickets} order tickets, ${rows} rows sent, ticket lines ${rows + doubled - missing}; ` +
    `table-and-dish pairs where lines != rows sent: ${mismatched} (on ${tables.size} tables; ` +
    `${doubled} lines more than rows, ${missing} sent rows on no ticket); rows unsent: ${left}`);
}
