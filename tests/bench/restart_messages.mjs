// What waiters are told, and what is kept, when the Firebird server restarts under them: the
// real program on a database of a private server, browser sessions in Ukrainian (one editor
// in English at 844x390), the server halted for 7 s and resumed.
// - Tappers, each on a table of its own, act every second: a dish tap, or leaving the order
//   screen and opening the table again (on the hall plan: the table tap).
// - Three payment dialogs: opened and typed in before the stop; opened before and typed in
//   during the outage; opened and typed in during the outage. Save 2 s after the resume.
// - Row editors on a stored row, the quantity typed before the stop (not sent), Save as the
//   first tap 2 s after the resume.
// Prints every message shown with its count, the ones that are English or the engine's own
// text in a Ukrainian session (or the engine's in the English one), and what the payments and
// the rows stored.
//   WEB_TESTPAGE=build/test/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/restart_messages.mjs [tappers]
import { startProgram, sel, input, signIn, settled, openTable } from '../e2e/program.mjs';
import { startFbServer } from './fbserver.mjs';

const TAPPERS = Number(process.argv[2] ?? 8);
const DOWN_MS = 7000;
const dish = 'Борщ український';
const PHONE = { width: 390, height: 844 };
const TURNED = { width: 844, height: 390 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Engine or English text in a box: Latin letters in a Ukrainian session; the engine's words
// in the English one.
const ENGINE = /SQL|error code|Dynamic|Statement|I\/O|network|cursor|Firebird|Error reading|shutdown/i;
const wrong = (s, text) => (s.english ? ENGINE.test(text) : /[A-Za-z]/.test(text));

const server = await startFbServer('Super');
const program = await startProgram({ extra: { ShowDialog: 0 } }, { dbServer: server });
const shown = new Map();
const wrongTexts = new Map();
try {
  const tappers = Array.from({ length: TAPPERS }, (_, i) => ({ table: 121 + i, role: 'tapper' }));
  const payments = ['typed before the stop', 'typed during the outage', 'opened during the outage']
    .map((variant, i) => ({ table: 121 + TAPPERS + i, role: 'payment', variant }));
  const editors = [{ english: false, viewport: PHONE }, { english: true, viewport: TURNED }]
    .map((e, i) => ({ ...e, table: 121 + TAPPERS + 3 + i, role: 'editor' }));
  const all = [...tappers, ...payments, ...editors];
  program.isql(all.map(({ table }, i) =>
    `insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (${table}, 100, ${220 + 100 * Math.floor(i / 3)}, ${20 + 100 * (i % 3)}, '${table - 100}', 1, 0);`).join('\n'));

  // The boxes the page shows now, each closed; their texts are counted.
  const boxes = async (s) => {
    const texts = [];
    for (;;) {
      const box = s.page.locator('.msgbox').last();
      if (!(await box.count())) break;
      const text = (await box.locator('.msg-text').textContent()) ?? '';
      texts.push(text);
      shown.set(text, (shown.get(text) ?? 0) + 1);
      if (wrong(s, text)) wrongTexts.set(text, (wrongTexts.get(text) ?? 0) + 1);
      const before = await s.page.locator('.msgbox').count();
      await box.locator('.btn').first().click();
      await s.page.waitForFunction((n) => document.querySelectorAll('.msgbox').length < n, before);
      await settled(s.page);
    }
    return texts;
  };
  const visible = async (s, form) => (await s.page.locator(`${sel(form)}:visible`).count()) > 0;
  const tapDish = async (s) => {
    await s.page.locator(`${sel('mGrid')} .list-row`).filter({ hasText: dish }).first().click();
    await settled(s.page);
  };
  const billMenu = async (s, item) => {
    await s.page.click(`${sel('mdlSale')} .tbtn[data-btn="1"]`);
    await s.page.click(sel(item));
    await settled(s.page);
  };
  const amount = () => `${sel('BillPayment')} ${input('UnimDBNumberEdit1')}`;

  for (const s of all) {
    if (s.role === 'editor') program.settings({ extra: { ShowDialog: 1 } });
    const cookies = s.english ? [['_Lang', '3']] : [];
    s.page = await program.open(cookies, s.viewport ?? PHONE, await program.newContext());
    await signIn(s.page, '2222');
    await openTable(s.page, String(s.table - 100));
    s.failed = 0;
    s.good = 0;
    s.goodAfterResume = 0;
    s.leftAfterResume = 0;
    if (s.role === 'payment') {
      await tapDish(s);
      if (s.variant !== 'opened during the outage') await billMenu(s, 'UnimMenuItem2');
      if (s.variant === 'typed before the stop') {
        await s.page.fill(amount(), '5000');
        await settled(s.page);
      }
    } else if (s.role === 'editor') {
      await tapDish(s);
      await s.page.click(`${sel('UnimBillrow')} ${sel('UnimBitBtn1')}`);
      await s.page.waitForSelector(sel('UnimBillrow'), { state: 'hidden' });
      await s.page.click(`${sel('mdlSale')} .tbtn[data-btn="3"]`);
      await settled(s.page);
      await s.page.locator(`${sel('bGrid')} .list-row`).first().click();
      await s.page.waitForSelector(`${sel('UnimBillrow')}:visible`);
      // Typed, not sent: it rides with the Save.
      await s.page.fill(`${sel('UnimBillrow')} ${input('UnimDBNumberEdit2')}`, '3');
    }
    await boxes(s);
  }
  program.settings({ extra: { ShowDialog: 0 } });

  let resumedAt = null;
  let done = false;
  // A tapper's step: on the order screen a dish tap or a leave (by turns), on the plan the
  // table tap.
  const failed = (s, texts) => {
    if (!texts.length) return false;
    s.failed++;
    if (texts.length > 1) s.severalBoxes = (s.severalBoxes ?? 0) + 1;
    return true;
  };
  const step = async (s) => {
    if (await visible(s, 'mdlSale')) {
      s.leave = !s.leave;
      if (!s.leave) {
        await s.page.click(`${sel('mdlSale')} .form-close`);
        await settled(s.page);
        if (!failed(s, await boxes(s)) && resumedAt !== null) s.leftAfterResume++;
        return;
      }
      await tapDish(s);
      if (!failed(s, await boxes(s))) {
        s.good++;
        if (resumedAt !== null) s.goodAfterResume++;
      }
      return;
    }
    const button = s.page.locator(`${sel('HallScr100')} .btn:has(.btn-text:text-is("${s.table - 100}"))`);
    if (await button.count()) {
      await button.click();
      await settled(s.page);
      failed(s, await boxes(s));
    } else {
      // An empty plan: back to the main menu and the tables button again.
      await s.page.click(`${sel('mdlTables')} .form-close`);
      await settled(s.page);
      await boxes(s);
      await s.page.click(`${sel('MainmForm')} ${sel('UnimBitBtn1')}`);
      await settled(s.page);
      failed(s, await boxes(s));
    }
  };
  const loops = tappers.map(async (s, i) => {
    await sleep((1000 * i) / TAPPERS);
    while (!done) {
      await step(s);
      if (s.goodAfterResume > 0 && s.leftAfterResume > 0 && (await visible(s, 'mdlSale'))) return;
      await sleep(1000);
    }
  });

  await sleep(500);
  server.halt();
  const haltedAt = Date.now();
  await sleep(2000);
  // During the outage.
  for (const s of payments) {
    if (s.variant === 'opened during the outage') await billMenu(s, 'UnimMenuItem2');
    if (s.variant !== 'typed before the stop') {
      await s.page.fill(amount(), '5000');
      await settled(s.page);
    }
    s.duringOutage = await boxes(s);
  }
  await sleep(DOWN_MS - (Date.now() - haltedAt));
  server.resume();
  resumedAt = Date.now();
  console.log(`server down ${((resumedAt - haltedAt) / 1000).toFixed(1)} s`);
  await sleep(2000);
  const saves = [...payments, ...editors].map(async (s) => {
    const form = s.role === 'payment' ? 'BillPayment' : 'UnimBillrow';
    const save = s.role === 'payment' ? 'UnimBitBtn3' : 'UnimBitBtn1';
    await s.page.click(`${sel(form)} ${sel(save)}`);
    await settled(s.page);
    s.afterSave = await boxes(s);
    s.closed = !(await visible(s, form));
  });
  await Promise.all(saves);
  await Promise.race([Promise.all(loops), sleep(60000)]);
  done = true;
  await Promise.all(loops);

  const bill = (table) => `from invoice03 where xf_table = ${table} and idsave = 0`;
  const totals = { failed: 0, several: 0, mismatched: 0, back: 0 };
  for (const s of tappers) {
    const stored = program.row('select count(*) as n from dealership03 d join invoice03 i on i.idkey = ' +
      `d.idinvoice03 where i.xf_table = ${s.table} and i.idsave = 0 and d.isgo <> 2;`).N;
    console.log(`tapper table ${s.table - 100}: taps failed ${s.failed} (with more than one box: ${s.severalBoxes ?? 0}), good dish taps ${s.good}, rows stored ${stored}` +
      ` (${Number(stored) === s.good ? 'each good tap once' : 'MISMATCH'}), after the resume: ${s.goodAfterResume}` +
      ` good dish taps, ${s.leftAfterResume} leaves`);
    totals.failed += s.failed;
    totals.several += s.severalBoxes ?? 0;
    totals.mismatched += Number(stored) !== s.good;
    totals.back += s.goodAfterResume > 0 && s.leftAfterResume > 0;
  }
  console.log(`tappers: ${TAPPERS}, taps failed ${totals.failed} (with more than one box: ${totals.several}),` +
    ` tables whose rows differ from the good taps ${totals.mismatched}, working again after the resume` +
    ` (a good dish tap and a leave) ${totals.back}`);
  for (const s of payments) {
    const paid = program.row(`select amountpay ${bill(s.table)};`).AMOUNTPAY;
    console.log(`payment ${s.variant}: during the outage told ${JSON.stringify(s.duringOutage)}, after Save told` +
      ` ${JSON.stringify(s.afterSave)}, dialog ${s.closed ? 'closed' : 'OPEN'}, AMOUNTPAY ${paid}` +
      ` (${paid === '5000.000' && !s.afterSave.length && s.closed ? 'stored, no failure shown' : 'WRONG'})`);
  }
  for (const s of editors) {
    const q = program.row('select cast(quantityfactor as integer) as q from dealership03 where idinvoice03 = ' +
      `(select idkey ${bill(s.table)}) and isgo <> 2;`).Q;
    console.log(`row editor (${s.english ? 'English, 844x390' : 'Ukrainian, phone'}): after Save told` +
      ` ${JSON.stringify(s.afterSave)}, editor ${s.closed ? 'closed' : 'OPEN'}, quantity stored ${q}` +
      ` (${q === '3' && !s.afterSave.length && s.closed ? 'what was typed' : 'WRONG'})`);
  }
  console.log('messages shown:');
  for (const [text, n] of [...shown].sort((a, b) => b[1] - a[1])) console.log(`  ${n} x ${JSON.stringify(text)}`);
  console.log(`English or engine texts: ${[...wrongTexts.values()].reduce((a, b) => a + b, 0)}`);
  for (const [text, n] of wrongTexts) console.log(`  ${n} x ${JSON.stringify(text)}`);
} finally {
  await program.stop();
  await server.stop();
}
