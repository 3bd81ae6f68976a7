// Browser tests of the terminal payment screen on the program with its own demo database and
// two emulated card terminals (PAX A930): food (colour 1) on terminal 1, drinks (colour 2) on
// terminal 2. The waiter reaches the screen by the road of a card payment: tables, a table,
// the bill menu's payment. Everything runs in real time (each report pauses 1 s).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, sel, signIn, settled } from './program.mjs';
import { startTerminal, status, statusText, approval, declined, details } from './terminal-emulator.mjs';

const T = { timeout: 120000 };
const PHONE = { width: 390, height: 844 };
const VIEWS = [PHONE, { width: 844, height: 390 }, { width: 768, height: 1024 }, { width: 1024, height: 768 }];
const OLENA = '5551234';
const FIRST_SHARE_FIRST = 'Для проведення другої оплати слід провести першу';
const HANDSHAKE = ['ідентифікація', "перевірка зв'язку", 'Зачекайте будь ласка...'];

// A table of its own for each test, each with an open bill: food 170 for terminal 1 and
// drinks 60 for terminal 2 (drinks only where said).
const TABLES = {
  live: 110, stop: 111, silent: 112, success: 113, second: 114, close: 115, markup: 116, both: 117,
  drinks: 118, views: 119, dialog: 120,
};
const DRINKS_ONLY = [TABLES.drinks];
const bill = (table) => 6000 + table;

let program, one, two;

before(async () => {
  [one, two] = [await startTerminal(), await startTerminal()];
  program = await startProgram({
    extra: {
      IP1: '127.0.0.1', IPPort1: one.port, Marchant1: 11, IP2: '127.0.0.1', IPPort2: two.port, Marchant2: 22,
      POSTerminalColor1: 1, POSTerminalColor2: 2,
    },
  });
  program.isql(Object.values(TABLES).map((t, i) => tableWithBill(t, i)).join('\n'));
});

after(async () => {
  await program?.stop();
  await one?.stop();
  await two?.stop();
});

function tableWithBill(table, i) {
  const id = bill(table);
  const food = DRINKS_ONLY.includes(table) ? '' : `
    insert into DEALERSHIP03 (IDKEY, IDINVOICE03, IDCOMMODITY, IDSCHEME, COSTPRICE, SALEPRICE, IDCOLOR, QUANTITYFACTOR, QUANTITYBOX, QUANTITY, SALEPRICEEXPECT, SALEPRICEDISCOUNT, SALEPRICEDOC, QUANTITYBACK, ISGO, XF_PRINT) values (${id * 10}, ${id}, 1001, 0, 0, 85, 1, 2, 1, 2, 85, 0, 85, 0, -1, 1);`;
  return `
    insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (${table}, 100, ${220 + 100 * Math.floor(i / 3)}, ${20 + 100 * (i % 3)}, 'P${table}', 1, 0);
    insert into INVOICE03 (IDKEY, IDPARENT, IDPARAM, IDCOMPANY, IDDATE, IDNO, IDCURRENCY, RATEAMOUNT, TAXNDS, TAXNDSTYPE, USERNAME, LASTCREATE, IDDEPOT, INVOICEDISCOUNT, IDCASHJORNAL, SALEAMOUNT, IDREPL, IDSAVE, AMOUNTSALE1, RATEAMOUNTAVANS1, RATEAMOUNTAVANS2, IDCLASS, XF_TABLE, XF_CHAIR, XF_PRINT1, BANKAMOUNT1, BANKAMOUNT2) values (${id}, ${id}, 0, 1, current_date, '${id}', 'UAH', 1, 0, 0, 'Олена Коваль', current_timestamp, 1, 0, 2, ${food ? 230 : 60}, '', 0, 0, 0, 0, 1, ${table}, -1, 0, 0, 0);${food}
    insert into DEALERSHIP03 (IDKEY, IDINVOICE03, IDCOMMODITY, IDSCHEME, COSTPRICE, SALEPRICE, IDCOLOR, QUANTITYFACTOR, QUANTITYBOX, QUANTITY, SALEPRICEEXPECT, SALEPRICEDISCOUNT, SALEPRICEDOC, QUANTITYBACK, ISGO, XF_PRINT) values (${id * 10 + 1}, ${id}, 1032, 0, 0, 60, 2, 1, 1, 1, 60, 0, 60, 0, -1, 1);`;
}

// The payment columns of a table's bill as stored.
function stored(table) {
  const out = program.isql(`select '@' || coalesce(bankamount1, '') || '@' || coalesce(banktext1, '') || '@' ||
    coalesce(bankamount2, '') || '@' || coalesce(banktext2, '') || '@' || idparam || '@' || coalesce(amountback, '') || '@'
    from invoice03 where idkey=${bill(table)};`);
  const m = /@(.*?)@(.*?)@(.*?)@(.*?)@(.*?)@(.*?)@/.exec(out);
  assert.ok(m, out);
  return { amount1: +m[1], text1: m[2], amount2: +m[3], text2: m[4], idparam: +m[5], amountBack: +m[6] };
}

const form = (name) => `.layer:last-child ${sel(name)}`;
const screen = (name) => `${sel('frmPrivat')} ${sel(name)}`;
const STOP = screen('UnimBitBtn5');

async function waiter(viewport = PHONE, ctx = program.ctx) {
  const page = await program.open([], viewport, ctx);
  await signIn(page, OLENA);
  return page;
}

// Tables, the table, the bill menu's payment: the terminal screen, or the payment dialog when
// no terminal has an address.
async function openScreen(page, table, shows = 'frmPrivat') {
  await page.click(`${sel('MainmForm')} ${sel('UnimBitBtn1')}`);
  await page.waitForSelector(form('mdlTables'));
  await page.click(`${sel('HallScr100')} .btn:has(.btn-text:text-is("P${table}"))`);
  await page.waitForSelector(form('mdlSale'));
  await settled(page);
  await page.click(`${sel('mdlSale')} .tbtn[data-btn="1"]`);
  await page.click(`${sel('Billmenu')} ${sel('UnimMenuItem2')}`);
  await page.waitForSelector(form(shows));
  await settled(page);
}

// Taps a pay button and answers its question with Yes; returns the question.
async function pay(page, n) {
  await page.click(screen(`UnimBitBtn${n}`));
  await page.waitForSelector('.msgbox .msg-text');
  const question = await page.textContent('.msgbox .msg-text');
  await page.click('.msgbox button[data-btn="6"]');
  return question;
}

// Waits until the payment's handler has ended.
const ended = (page, timeout = 60000) =>
  page.waitForFunction(() => !document.body.classList.contains('busy'), null, { timeout });

const label = (page) => page.textContent(screen('TitleLabel'));
const memo = async (page) => (await page.inputValue(`${screen('TitleMemo')} textarea`)).split('\n');
const boxes = (page) => page.$$eval('.msgbox .msg-text', (b) => b.map((e) => e.textContent));

async function waitLabel(page, text) {
  await page.waitForFunction(
    ([s, t]) => document.querySelector(s)?.textContent === t, [screen('TitleLabel'), text], { timeout: 30000 });
}

test('statuses show live while the payment runs, the stop button until the approval', T, async () => {
  await one.script('Purchase', [status(9), status(3, 2500), approval('VISA', 2500)]);
  const page = await waiter();
  await openScreen(page, TABLES.live);
  assert.equal(await pay(page, 1), 'Провести платіж на суму 170.00?');
  await waitLabel(page, 'Очікую картку');
  assert.ok(await page.isVisible(STOP));
  await waitLabel(page, 'Авторизація....');
  assert.ok(await page.isVisible(STOP));
  await page.waitForSelector(STOP, { state: 'hidden', timeout: 30000 });
  await ended(page);
  assert.deepEqual(await memo(page), HANDSHAKE);
  assert.deepEqual(await boxes(page), []);
  const s = stored(TABLES.live);
  assert.equal(s.amount1, 170);
  assert.equal(s.text1, details());
  await page.close();
});

test('stop during a status ends the purchase and stores nothing', T, async () => {
  await one.script('Purchase', [status(9)]);
  await one.script('interrupt', [declined('Операцію скасовано')]);
  const before = (await one.frames()).length;
  const page = await waiter();
  await openScreen(page, TABLES.stop);
  await pay(page, 1);
  await waitLabel(page, 'Очікую картку');
  await page.click(STOP);
  await page.waitForSelector(STOP, { state: 'hidden', timeout: 30000 });
  await ended(page);
  assert.deepEqual(await boxes(page), []);
  assert.equal(stored(TABLES.stop).amount1, 0);
  assert.ok((await one.keys()).slice(before).includes('interrupt'));
  // The pay button works again.
  await page.click(screen('UnimBitBtn1'));
  await page.waitForSelector('.msgbox .msg-text');
  await page.click('.msgbox button[data-btn="7"]');
  await ended(page);
  await page.close();
});

test('a silent terminal is stopped all the same', T, async () => {
  await one.script('Purchase', []);
  await one.script('interrupt', []);
  const before = (await one.frames()).length;
  const page = await waiter();
  await openScreen(page, TABLES.silent);
  await pay(page, 1);
  // Past the handshake, whose stop would be forgotten.
  await page.waitForFunction((s) => document.querySelector(s)?.value.startsWith('ідентифікація'),
    `${screen('TitleMemo')} textarea`, { timeout: 30000 });
  await page.click(STOP);
  // About 6 s to the client's next pass, then the 10-second read after the stop.
  await page.waitForSelector(STOP, { state: 'hidden', timeout: 40000 });
  await ended(page);
  assert.deepEqual(await boxes(page), []);
  assert.equal(stored(TABLES.silent).amount1, 0);
  assert.equal((await one.keys()).slice(before).at(-1), 'interrupt');
  await page.close();
});

test('an approved payment is stored and shown', T, async () => {
  await one.script('Purchase', [approval()]);
  const page = await waiter();
  await openScreen(page, TABLES.success);
  await pay(page, 1);
  await ended(page);
  const s = stored(TABLES.success);
  assert.equal(s.amount1, 170);
  assert.equal(s.text1, details());
  assert.equal(+(await page.inputValue(`${screen('UnimDBNumberEdit1')} input`)), 170);
  assert.equal(await label(page), '');
  await page.close();
});

test('the second terminal waits for the first, then both are stored', T, async () => {
  const before = (await two.frames()).length;
  const page = await waiter();
  await openScreen(page, TABLES.second);
  await page.click(screen('UnimBitBtn2'));
  await page.waitForSelector('.msgbox .msg-text');
  assert.equal(await page.textContent('.msgbox .msg-text'), FIRST_SHARE_FIRST);
  await page.click('.msgbox .btn');
  await ended(page);
  assert.equal((await two.frames()).length, before);

  await one.script('Purchase', [approval()]);
  await pay(page, 1);
  await ended(page);
  await two.script('Purchase', [approval('MASTERCARD')]);
  assert.equal(await pay(page, 2), 'Провести платіж на суму 60.00?');
  await ended(page);
  const s = stored(TABLES.second);
  assert.deepEqual([s.amount1, s.text1, s.amount2, s.text2], [170, details(), 60, details('MASTERCARD')]);
  await page.close();
});

test('closing without a payment makes the bill cash again', T, async () => {
  const page = await waiter();
  await openScreen(page, TABLES.close);
  await page.click(screen('UnimBitBtn4'));
  await page.waitForSelector(sel('frmPrivat'), { state: 'detached' });
  await settled(page);
  const s = stored(TABLES.close);
  assert.equal(s.idparam, 0);
  assert.equal(s.amountBack, 0);
  assert.equal(await page.inputValue(`${sel('mdlSale')} ${sel('PayFld')} input`), 'Готівка');
  await page.close();
});

test('markup in a status shows as text', T, async () => {
  const text = '<b>Вставте</b> картку <img src=x onerror="window.__hit=1">';
  await one.script('Purchase', [statusText(text), approval('VISA', 3000)]);
  const page = await waiter();
  await openScreen(page, TABLES.markup);
  await pay(page, 1);
  await waitLabel(page, text);
  assert.equal(await page.$(`${screen('TitleLabel')} b, ${screen('TitleLabel')} img`), null);
  await ended(page);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  await page.close();
});

test('two sessions pay at once, each on its own terminal', T, async () => {
  const [before1, before2] = [(await one.frames()).length, (await two.frames()).length];
  await one.script('Purchase', [status(9), approval('VISA', 3000)]);
  await two.script('Purchase', [status(9), approval('MASTERCARD', 3000)]);
  const a = await waiter();
  const b = await waiter(PHONE, await program.newContext());
  await openScreen(a, TABLES.both);
  await openScreen(b, TABLES.drinks);
  assert.ok(!(await b.isVisible(screen('BankP1'))));
  await pay(a, 1);
  await pay(b, 2);
  await Promise.all([ended(a), ended(b)]);
  const [sa, sb] = [stored(TABLES.both), stored(TABLES.drinks)];
  assert.deepEqual([sa.amount1, sa.text1, sa.amount2], [170, details(), 0]);
  assert.deepEqual([sb.amount1, sb.amount2, sb.text2], [0, 60, details('MASTERCARD')]);
  const purchases = (frames) => frames.filter((f) => f.key === 'Purchase').map((f) => f.json.params.amount);
  assert.deepEqual(purchases((await one.frames()).slice(before1)), ['170']);
  assert.deepEqual(purchases((await two.frames()).slice(before2)), ['60']);
  await a.close();
  await b.close();
});

test('from the payment dialog the screen stands above it and takes taps', T, async () => {
  const settings = {
    IP1: '', IP2: '', Marchant1: 11, Marchant2: 22, POSTerminalColor1: 1, POSTerminalColor2: 2,
  };
  program.settings({ extra: settings });
  try {
    const page = await waiter();
    await openScreen(page, TABLES.dialog, 'BillPayment');
    await page.click(`${sel('BillPayment')} ${sel('UnimBitBtn2')}`);
    await page.waitForSelector(form('frmPrivat'));
    await settled(page);
    assert.ok(await page.isVisible(screen('BankP1')));
    // A tap on the screen's close button reaches it, and the dialog is in front again.
    await page.click(screen('UnimBitBtn4'));
    await page.waitForSelector(sel('frmPrivat'), { state: 'detached' });
    await page.waitForSelector(form('BillPayment'));
    assert.deepEqual(await boxes(page), []);
    assert.equal(stored(TABLES.dialog).idparam, 0);
    await page.close();
  } finally {
    program.settings({
      extra: { ...settings, IP1: '127.0.0.1', IPPort1: one.port, IP2: '127.0.0.1', IPPort2: two.port },
    });
  }
});

test('the screen fits phones and tablets, upright and turned', T, async () => {
  const page = await waiter();
  await openScreen(page, TABLES.views);
  for (const vp of VIEWS) {
    await page.setViewportSize(vp);
    // Turned, the groups stand beside the log; upright, above it.
    const turned = vp.width > vp.height;
    await page.waitForFunction(([s, t]) => {
      const g = document.querySelector(s)?.getBoundingClientRect();
      return g && (g.width < window.innerWidth / 2) === t;
    }, [screen('BankP1'), turned], { timeout: 10000 });
    await settled(page);
    await page.screenshot({ path: `/tmp/terminal-${vp.width}x${vp.height}.png` });
    // Each group's two amounts: labels whole, inputs in one column.
    for (const group of ['BankP1', 'BankP2']) {
      const amounts = await page.$$eval(`${screen(group)} .field`, (fs) => fs.map((f) => {
        const l = f.querySelector('.field-label');
        return [l.scrollWidth <= l.clientWidth, f.querySelector('.field-input').getBoundingClientRect().left];
      }));
      assert.equal(amounts.length, 2, group);
      assert.ok(amounts.every(([whole]) => whole) && Math.abs(amounts[0][1] - amounts[1][1]) < 1,
        `${group} in ${vp.width}x${vp.height}: ${JSON.stringify(amounts)}`);
    }
    for (const name of ['UnimBitBtn1', 'UnimBitBtn2', 'UnimBitBtn4', 'TitleMemo']) {
      const el = await page.$(screen(name));
      await el.scrollIntoViewIfNeeded();
      const box = await el.boundingBox();
      assert.ok(box && box.height >= (name === 'TitleMemo' ? 80 : 50), `${name} in ${vp.width}x${vp.height}: ${JSON.stringify(box)}`);
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= vp.width + 0.5 && box.y + box.height <= vp.height + 0.5,
        `${name} at ${JSON.stringify(box)} inside ${vp.width}x${vp.height}`);
    }
  }
  await page.close();
});
