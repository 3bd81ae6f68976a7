// Two waiters on one bill without the bill claim (company option OP16 = 0), from outside: while
// one sends the order to the kitchen, the other writes the same bill (a discount, a row's
// quantity, the payment, the pre-bill, a row's cancellation, and last the whole bill's
// cancellation). The real program on a database of a private Firebird server, its print jobs
// in its spool folder, waiters in pairs in chromium, each pair on a table of its own. Run on
// purpose, on a Release build:
//   WEB_TESTPAGE=build/release/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/print_and_write.mjs [waiters] [cycles] [browsers]
// Each round B adds two dishes; A opens the bill menu and B gets the round's write ready (the
// dialog filled, the row editor open, the reason typed); A taps the service print and B saves
// 0-300 ms later. A refused dialog or editor is left as a waiter leaves it (cancel). The five
// writes run `cycles` times, then the cancellation; A sends what is left. Counted: the boxes
// shown by text (an engine text among them is a fault), and in the database: the kitchen's
// order and cancellation ticket lines against the rows marked sent and told, open bills whose
// total is not the sum of their rows, rows not priced by their bill's discount, rows cancelled
// without their reason, cancelled bills with rows left live.
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchSharedBrowser } from '../e2e/browser.mjs';
import { Program, sel, input, settled } from '../e2e/program.mjs';
import { startFbServer } from './fbserver.mjs';

const WAITERS = Number(process.argv[2] ?? 40);
const CYCLES = Number(process.argv[3] ?? 2);
const BROWSERS = Number(process.argv[4] ?? 2);
const PAIRS = Math.floor(WAITERS / 2);
const PASSWORD = '2222';
const DISHES = ['Борщ український з пампушками', 'Солянка м\'ясна збірна', 'Крем-суп грибний',
  'Деруни зі сметаною', 'Котлета по-київськи', 'Вареники з картоплею та грибами'];
const FIRST_TABLE = 401;
const ENGINE_TEXT = /deadlock|conflict|lock|concurrent|SQL/i;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const rand = (n) => Math.floor(Math.random() * (n + 1));
const squeeze = (t) => t.replace(/\s+/g, '');
const front = (name) => `.layer:last-child ${sel(name)}`;

const server = await startFbServer('Super');
const program = new Program();
program.dbServer = server;
const browsers = [];
try {
  await program.start({ extra: { ShowDialog: 0, Vlm_Printer1: 'Guest', Vlm_Printer2: 'Final' } },
    false, 'Super');
  program.isql('update company set op16 = 0;\n' + Array.from({ length: PAIRS }, (_, i) =>
    `insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (${FIRST_TABLE + i}, 100, ${220 + 100 * Math.floor(i / 3)}, ${20 + 100 * (i % 3)}, '${FIRST_TABLE + i}', 1, 0);`).join('\n'));
  for (let i = 0; i < BROWSERS; ++i) browsers.push(await launchSharedBrowser());

  let made = 0;
  const waiter = async (table) => {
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
  // What a tap left in message boxes is noted and the boxes closed.
  const boxes = async (w) => {
    while (await w.page.locator('.msgbox').count()) {
      w.messages.push((await w.page.locator('.msgbox .msg-text').first().textContent()).trim());
      await w.page.click('.msgbox .btn >> nth=0');
    }
  };
  const tap = async (w, selector) => {
    await w.page.click(selector);
    await settled(w.page);
  };
  const openMenu = (w) => tap(w, `${sel('mdlSale')} .tbtn[data-btn="1"]`);
  const dish = async (w) => {
    await w.page.locator(`${sel('mGrid')} .list-row`).filter({ hasText: DISHES[rand(DISHES.length - 1)] })
      .first().click();
    await settled(w.page);
    await boxes(w);
  };
  // A dialog or editor still in front after its save was refused: the waiter leaves it.
  const leave = async (w, form, button) => {
    if (await w.page.locator(front(form)).count()) await tap(w, `${front(form)} ${sel(button)}`);
    await boxes(w);
  };
  // The bill's page, and back to the menu's.
  const billPage = (w) => tap(w, `${sel('mdlSale')} .tbtn[data-btn="3"]`);
  const menuPage = (w) => tap(w, `${sel('mdlSale')} .tbtn[data-btn="2"]`);
  const lastRow = async (w) => {
    await billPage(w);
    await tap(w, `${sel('bGrid')} .list-row >> nth=-1`);
  };
  // Each write: [what gets it ready, the tap that writes, what follows].
  const WRITES = {
    discount: [async (w) => {
      await openMenu(w);
      await tap(w, sel('UnimMenuItem3'));
      await w.page.fill(`${front('BillDiscount')} ${input('UnimDBNumberEdit1')}`, String(5 + rand(10)));
    }, (w) => tap(w, `${front('BillDiscount')} ${sel('UnimBitBtn1')}`),
    async (w) => { await boxes(w); await leave(w, 'BillDiscount', 'UnimBitBtn2'); }],
    quantity: [async (w) => {
      await lastRow(w);
      await w.page.fill(`${front('UnimBillrow')} ${input('UnimDBNumberEdit2')}`, '2');
    }, (w) => tap(w, `${front('UnimBillrow')} ${sel('UnimBitBtn1')}`),
    async (w) => { await boxes(w); await leave(w, 'UnimBillrow', 'UnimBitBtn2'); await menuPage(w); }],
    payment: [async (w) => {
      await openMenu(w);
      await tap(w, sel('UnimMenuItem2'));
      await w.page.fill(`${front('BillPayment')} ${input('UnimDBNumberEdit1')}`, String(1000 + rand(1000)));
    }, (w) => tap(w, `${front('BillPayment')} ${sel('UnimBitBtn3')}`),
    async (w) => { await boxes(w); await leave(w, 'BillPayment', 'UnimBitBtn4'); }],
    prebill: [openMenu, (w) => tap(w, sel('UnimMenuItem4')), boxes],
    cancelrow: [async (w) => {
      await lastRow(w);
      await w.page.click(`${front('UnimBillrow')} ${sel('UnimBitBtn3')}`);
      await w.page.fill('.msgbox textarea', 'гість передумав');
    }, (w) => tap(w, '.msgbox .btn >> nth=0'),
    async (w) => { await boxes(w); await leave(w, 'UnimBillrow', 'UnimBitBtn2'); await menuPage(w); }],
    cancelbill: [async (w) => {
      await openMenu(w);
      await w.page.click(sel('UnimMenuItem6'));
      await w.page.waitForSelector('.msgbox .btn[data-btn="6"]');
    }, (w) => tap(w, '.msgbox .btn[data-btn="6"]'), boxes],
  };

  const pairs = [];
  const started = Date.now();
  for (let i = 0; i < PAIRS; i += 8) {
    const group = [];
    for (let j = i; j < Math.min(PAIRS, i + 8); ++j) {
      const table = FIRST_TABLE + j;
      group.push(Promise.all([waiter(table), waiter(table)]).then(([a, b]) => { pairs[j] = { a, b }; }));
    }
    await Promise.all(group);
  }
  console.log(`${PAIRS * 2} waiters on ${PAIRS} tables, signed in and on the order screen in ` +
    `${((Date.now() - started) / 1000).toFixed(1)} s`);

  const kinds = [...Array(CYCLES)].flatMap(() => ['discount', 'quantity', 'payment', 'prebill', 'cancelrow']);
  kinds.push('cancelbill');
  let checked = null;
  for (const kind of kinds) {
    if (kind === 'cancelbill') checked = bills();
    const began = Date.now();
    await Promise.all(pairs.map(async ({ a, b }) => {
      await dish(b);
      await dish(b);
      const [ready, write, after] = WRITES[kind];
      await Promise.all([openMenu(a), ready(b)]);
      const gap = rand(300);
      await Promise.all([
        (async () => { await tap(a, sel('UnimMenuItem1')); await boxes(a); })(),
        (async () => { await sleep(gap); await write(b); await after(b); })(),
      ]);
    }));
    console.log(`${kind}: ${((Date.now() - began) / 1000).toFixed(1)} s`);
  }
  await Promise.all(pairs.map(async ({ a }) => {
    await openMenu(a);
    await tap(a, sel('UnimMenuItem1'));
    await boxes(a);
  }));

  const messages = pairs.flatMap(({ a, b }) => [...a.messages, ...b.messages]);
  const byText = {};
  for (const m of messages) byText[m] = (byText[m] ?? 0) + 1;
  console.log(`boxes shown: ${messages.length} ${JSON.stringify(byText)}`);
  console.log(`engine texts among them: ${messages.filter((m) => ENGINE_TEXT.test(m)).length}`);
  console.log(`before the cancellation round: ${JSON.stringify(checked)}`);
  console.log(`at the end: ${JSON.stringify(bills())}`);
  console.log(`kitchen: ${JSON.stringify(tickets())}`);
} finally {
  for (const b of browsers) await b.close().catch(() => {});
  await program.stop().catch(() => {});
  await server.stop();
}

// Counts of what a half-done write leaves in the database.
function bills() {
  const count = (sql) => Number(/(\d+)\s*$/.exec(program.isql(`set heading off; ${sql};`).trim())?.[1] ?? -1);
  const ours = `i.xf_table >= ${FIRST_TABLE}`;
  return {
    open: count(`select count(*) from invoice03 i where ${ours} and i.idsave = 0`),
    totalNotTheRows: count(`select count(*) from invoice03 i where ${ours} and i.idsave = 0 and ` +
      'i.saleamount is distinct from (select sum(d.salepricedoc * d.quantity) from dealership03 d ' +
      'where d.idinvoice03 = i.idkey and d.isgo <> 2)'),
    rowsNotPricedByTheDiscount: count('select count(*) from dealership03 d join invoice03 i on ' +
      `i.idkey = d.idinvoice03 where ${ours} and i.idsave = 0 and d.isgo <> 2 and d.salepricedoc <> ` +
      'round(d.salepriceexpect - d.salepriceexpect * coalesce(i.invoicediscount, 0) / 100, 2)'),
    rowsCancelledWithoutReason: count('select count(*) from dealership03 d join invoice03 i on ' +
      `i.idkey = d.idinvoice03 where ${ours} and i.idsave = 0 and d.isgo = 2 and d.xf_reason is null`),
    cancelled: count(`select count(*) from invoice03 i where ${ours} and i.idsave = 2`),
    cancelledWithLiveRows: count(`select count(*) from invoice03 i where ${ours} and i.idsave = 2 ` +
      'and exists(select 1 from dealership03 d where d.idinvoice03 = i.idkey and d.isgo <> 2)'),
    paid: count(`select count(*) from invoice03 i where ${ours} and i.amountpay > 0`),
    preBilled: count(`select count(*) from invoice03 i where ${ours} and i.xf_print1 = 1`),
  };
}

// Order-ticket lines against rows marked sent (XF_PRINT 1 or 2), cancellation-ticket lines
// against rows whose cancellation the kitchen was told of (XF_PRINT 2), per table and dish.
function tickets() {
  const sent = new Map(), told = new Map();
  const out = program.isql(
    'set heading off; select i.xf_table, c.text, d.xf_print, count(*) from dealership03 d ' +
    'join invoice03 i on i.idkey = d.idinvoice03 join commodity c on c.idkey = d.idcommodity ' +
    `where i.xf_table >= ${FIRST_TABLE} and d.xf_print <> 0 group by 1, 2, 3;`);
  for (const line of out.split('\n')) {
    const m = /^\s*(\d+)\s+(.+?)\s+(\d+)\s+(\d+)\s*$/.exec(line);
    if (!m) continue;
    const [, table, text, mark, n] = m;
    const key = `${table}|${text}`;
    sent.set(key, (sent.get(key) ?? 0) + Number(n));
    if (mark === '2') told.set(key, (told.get(key) ?? 0) + Number(n));
  }
  const orders = new Map(), cancels = new Map();
  for (const f of readdirSync(program.spool).map((x) => join(program.spool, x))) {
    if (!/\/(Kitchen|Bar)-[^/]*\.pdf$/.test(f)) continue;
    const raw = execFileSync('pdftotext', ['-layout', f, '-'], { encoding: 'utf8' });
    const table = /^\s*(\d+)\s*$/m.exec(raw)?.[1];
    if (!table) continue;
    const to = raw.includes('Скасування') ? cancels : orders;
    const flat = squeeze(raw);
    for (const d of DISHES) {
      const n = flat.split(squeeze(d)).length - 1;
      if (n) to.set(`${table}|${d}`, (to.get(`${table}|${d}`) ?? 0) + n);
    }
  }
  const apart = (lines, rows) => {
    let more = 0, fewer = 0, total = 0;
    for (const k of new Set([...lines.keys(), ...rows.keys()])) {
      const l = lines.get(k) ?? 0, r = rows.get(k) ?? 0;
      total += r;
      if (l > r) more += l - r; else fewer += r - l;
    }
    return { rows: total, linesMoreThanRows: more, rowsOnNoTicket: fewer };
  };
  return { order: apart(orders, sent), cancellation: apart(cancels, told) };
}
