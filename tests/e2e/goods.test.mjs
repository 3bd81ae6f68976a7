// Browser tests of goods receipts and the price checker on the real server with the demo
// database: the clerk "bondarpetro" creates a receipt, scans goods with delivery and sale
// prices, edits and deletes rows, and checks prices, on a phone and on a tablet.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, sel, inForm, input, text, signIn, message, settled, searchReady, scan } from './program.mjs';
import { fits } from './layout.mjs';

const T = { timeout: 180000 };
const phone = { width: 390, height: 844 };
const shots = process.env.GOODS_SHOTS;

let program;
afterEach(async () => {
  await program?.stop();
  program = null;
});

// `sql` runs on the database before the page opens its session.
async function clerk({ showDialog = 1, viewport = phone, sql } = {}) {
  program = await startProgram({ app: 'lumex', depot: 1, extra: { ShowDialog: showDialog } });
  if (sql) program.isql(sql);
  const page = await program.open([], viewport);
  await signIn(page, '4444');
  return page;
}

const row = (sql) => program.row(sql);

const caption = (page, form) => text(page, `${sel(form)} .form-caption`);
const shot = async (page, name) => {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
};

async function rowsOf(page, form, list) {
  await settled(page);
  return page.$$eval(`${inForm(form, list)} .list-row`,
    (rows) => rows.map((r) => [...r.querySelectorAll('.list-cell')].map((c) => c.textContent)));
}

const rowWith = (form, list, containing) => `${inForm(form, list)} .list-row:has-text("${containing}")`;

const R = 'mdlInvoice01Data';
const E = 'frmInv01DataEdit';
const editorShown = (page) => page.waitForSelector(sel(E));
const editorGone = (page) => page.waitForSelector(sel(E), { state: 'detached' });
const numberEdits = ['UnimDBNumberEdit1', 'UnimDBNumberEdit3', 'UnimDBNumberEdit2'];

// Name, barcode, expected price, sale price, quantity as the editor shows them.
async function editorValues(page) {
  const out = [];
  for (const e of ['UnimDBEdit1', 'UnimDBEdit2', ...numberEdits]) out.push(await page.inputValue(input(e)));
  return out;
}

const focusedIn = (page) => page.evaluate(() => document.activeElement?.closest('[data-name]')?.dataset.name);
// The control holding the focus once it has moved to `name`, or whichever holds it after 2 s:
// the focus arrives with the refusal's answer, which may come after the tap has settled.
async function focusAfter(page, name) {
  await page.waitForFunction((n) => document.activeElement?.closest('[data-name]')?.dataset.name === n,
    name, { timeout: 2000 }).catch(() => {});
  return focusedIn(page);
}

async function save(page) {
  await page.click(inForm(E, 'UnimBitBtn1'));
  await settled(page);
}

async function openReceipts(page) {
  await page.click(sel('Inv01List'));
  await page.waitForSelector(sel('mdlDocList'));
  await settled(page);
}

const toRows = async (page) => {
  await page.click(`${sel(R)} .tbtn[data-btn="2"]`);
  return rowsOf(page, R, 'DataGrid');
};

async function receiptRoad(viewport, name) {
  const page = await clerk({ viewport });
  // 1. Today's receipts with supplier, depot and cost total.
  await openReceipts(page);
  let rows = await rowsOf(page, 'mdlDocList', 'DBListDoc');
  assert.deepEqual(rows.find((r) => r[0] === 'ПН-6004'), ['ПН-6004', 'ТОВ «Молочний край»', 'Ресторан «Смачна хата»', '1228.8']);
  const known = rows.map((r) => r[0]);
  await shot(page, `${name}-list`);
  // 2. "+": the first real supplier by name; cleared, Save is refused.
  await page.click(`${sel('mdlDocList')} .tbtn[data-btn="1"]`);
  await page.waitForSelector(sel('frmDocList'));
  await settled(page);
  assert.equal(await page.inputValue(input('FldSet_4_Supplier')), '1');
  assert.equal(await text(page, `${sel('FldSet_4_Supplier')} option:checked`), 'ТОВ «Молочний край»');
  await page.click(`${sel('FldSet_4_Supplier')} .field-clear`);
  await settled(page);
  assert.equal(await page.inputValue(input('FldSet_4_Supplier')), '');
  await page.click(inForm('frmDocList', 'UnimBitBtn1'));
  await settled(page);
  assert.ok(await page.isVisible(sel('frmDocList')));
  // 3. The supplier chosen and saved: the receipt's screen, its caption, the focus.
  await page.selectOption(input('FldSet_4_Supplier'), '2');
  await page.click(inForm('frmDocList', 'UnimBitBtn1'));
  await page.waitForSelector(sel(R));
  const doc = row(`select first 1 IDKEY, IDNO from INVOICE01 order by IDKEY desc;`);
  assert.equal(await caption(page, R), `ФОП Гнатюк О. В. № ${doc.IDNO}`);
  await searchReady(page, R);
  await fits(page, R);
  await shot(page, `${name}-search`);
  // 4. The sugar: the editor "new" with its prices and the company's stock.
  await scan(page, R, '4820000000017');
  await editorShown(page);
  assert.equal(await caption(page, E), 'Новий');
  assert.deepEqual(await editorValues(page), ['Цукор білий 1 кг', '4820000000017', '35', '42.5', '117']);
  assert.equal(await focusedIn(page), 'UnimDBNumberEdit2');
  assert.ok(!(await page.isVisible(inForm(E, 'UnimBitBtn3'))));
  await fits(page, E);
  await shot(page, `${name}-editor`);
  // 5. 40, 49.90 and 12, saved.
  await page.fill(input('UnimDBNumberEdit1'), '40');
  await page.fill(input('UnimDBNumberEdit3'), '49.90');
  await page.fill(input('UnimDBNumberEdit2'), '12');
  await save(page);
  await editorGone(page);
  await searchReady(page, R);
  // 6. The rows page.
  rows = await toRows(page);
  assert.deepEqual(rows.map((r) => r.slice(0, 3)), [['Цукор білий 1 кг', '40', '12']]);
  await fits(page, R);
  await shot(page, `${name}-rows`);
  // 7. Disclosed: "edit" with the delete button; a new quantity shows in the list.
  await page.click(`${rowWith(R, 'DataGrid', 'Цукор')} .list-disc`);
  await editorShown(page);
  assert.equal(await caption(page, E), 'Редагування');
  assert.ok(await page.isVisible(inForm(E, 'UnimBitBtn3')));
  assert.deepEqual((await editorValues(page)).slice(2), ['40', '49.9', '12']);
  await page.fill(input('UnimDBNumberEdit2'), '15');
  await save(page);
  await editorGone(page);
  rows = await rowsOf(page, R, 'DataGrid');
  assert.deepEqual(rows.map((r) => r.slice(0, 3)), [['Цукор білий 1 кг', '40', '15']]);
  // A second row, from a typed name fragment.
  await page.click(`${sel(R)} .tbtn[data-btn="1"]`);
  await scan(page, R, 'Масло');
  await editorShown(page);
  await page.fill(input('UnimDBNumberEdit2'), '2');
  await save(page);
  await editorGone(page);
  // 8. The list's cost total is the sum over the rows; so is the stored sale total.
  await page.click(`${sel(R)} .form-close`);
  rows = await rowsOf(page, 'mdlDocList', 'DBListDoc');
  assert.deepEqual(rows.filter((r) => !known.includes(r[0])).map((r) => r.slice(1)),
    [['ФОП Гнатюк О. В.', 'Ресторан «Смачна хата»', '748']]);
  assert.equal(row(`select SALEAMOUNT from INVOICE01 where IDKEY = ${doc.IDKEY};`).SALEAMOUNT, '926.50');
  // 9. A row deleted without a question; the totals follow.
  await page.click(rowWith('mdlDocList', 'DBListDoc', 'Гнатюк'));
  await page.waitForSelector(sel(R));
  rows = await toRows(page);
  assert.equal(rows.length, 2);
  await page.click(`${rowWith(R, 'DataGrid', 'Масло')} .list-disc`);
  await editorShown(page);
  await page.click(inForm(E, 'UnimBitBtn3'));
  await editorGone(page);
  assert.equal(await page.locator('.msgbox').count(), 0);
  rows = await rowsOf(page, R, 'DataGrid');
  assert.deepEqual(rows.map((r) => r[0]), ['Цукор білий 1 кг']);
  await page.click(`${sel(R)} .form-close`);
  rows = await rowsOf(page, 'mdlDocList', 'DBListDoc');
  assert.deepEqual(rows.filter((r) => !known.includes(r[0])).map((r) => r[3]), ['600']);
  assert.equal(row(`select SALEAMOUNT from INVOICE01 where IDKEY = ${doc.IDKEY};`).SALEAMOUNT, '748.50');
  assert.deepEqual(page.errors, []);
  return page;
}

test('a goods receipt on a phone: a new receipt, prices entered, rows edited and deleted', T,
  () => receiptRoad(phone, 'phone'));

test('the same on a tablet, which then turns', T, async () => {
  const page = await receiptRoad({ width: 768, height: 1024 }, 'tablet');
  await page.click(rowWith('mdlDocList', 'DBListDoc', 'Гнатюк'));
  await page.waitForSelector(sel(R));
  await page.setViewportSize({ width: 1024, height: 768 });
  await settled(page);
  await searchReady(page, R);
  await fits(page, R);
  await shot(page, 'landscape-search');
  await scan(page, R, '4820000000017');
  await editorShown(page);
  await fits(page, E);
  await shot(page, 'landscape-editor');
  await page.click(inForm(E, 'UnimBitBtn2'));
  await editorGone(page);
  assert.deepEqual(page.errors, []);
});

// The editor's tests, in order: expected price > 0, sale price >= 0, quantity > 0. The first
// value out of bounds gets the focus; no message; Enter never saves.
test('the receipt row editor refuses values out of bounds', T, async () => {
  // The database refuses a quantity from 1000 on.
  const page = await clerk({ sql: 'alter table DEALERSHIP01 add constraint CK_GOODS_E2E check (QUANTITY < 1000);' });
  await openReceipts(page);
  await page.click(rowWith('mdlDocList', 'DBListDoc', 'ПН-6004'));
  await page.waitForSelector(sel(R));
  const cases = [
    { values: ['0', '42.5', '5'], focus: 'UnimDBNumberEdit1' },
    { values: ['', '42.5', '5'], focus: 'UnimDBNumberEdit1' },
    { values: ['35', '-1', '5'], focus: 'UnimDBNumberEdit3' },
    { values: ['35', '42.5', '0'], focus: 'UnimDBNumberEdit2' },
    { values: ['35', '42.5', '-1'], focus: 'UnimDBNumberEdit2' },
    { values: ['35', '42.5', ''], focus: 'UnimDBNumberEdit2' },
    { values: ['0', '-1', '0'], focus: 'UnimDBNumberEdit1' },
    { values: ['35', '-1', ''], focus: 'UnimDBNumberEdit3' },
  ];
  await scan(page, R, '4820000000017');
  await editorShown(page);
  for (const c of cases) {
    for (let i = 0; i < 3; i++) await page.fill(input(numberEdits[i]), c.values[i]);
    // Enter in the last edit does not save.
    await page.focus(input('UnimDBNumberEdit2'));
    await page.keyboard.press('Enter');
    await settled(page);
    assert.ok(await page.isVisible(sel(E)), `Enter ${c.values}`);
    await save(page);
    assert.ok(await page.isVisible(sel(E)), `${c.values}`);
    assert.equal(await focusAfter(page, c.focus), c.focus, `${c.values}`);
    assert.equal(await page.locator('.msgbox').count(), 0);
  }
  assert.equal(row(`select count(*) as N from DEALERSHIP01 where IDINVOICE01 = 6004;`).N, '2');
  // A sale price of 0 is accepted.
  await page.fill(input('UnimDBNumberEdit1'), '35');
  await page.fill(input('UnimDBNumberEdit3'), '0');
  await page.fill(input('UnimDBNumberEdit2'), '1');
  await save(page);
  await editorGone(page);
  // A post the database refuses: the error box, and the editor stays open.
  await scan(page, R, '4820000000017');
  await editorShown(page);
  await page.fill(input('UnimDBNumberEdit2'), '5000');
  await page.click(inForm(E, 'UnimBitBtn1'));
  assert.match(await message(page), /CK_GOODS_E2E/);
  assert.ok(await page.isVisible(sel(E)));
  await page.fill(input('UnimDBNumberEdit2'), '5');
  await save(page);
  await editorGone(page);
  assert.equal(row(`select count(*) as N from DEALERSHIP01 where IDINVOICE01 = 6004;`).N, '4');
  assert.deepEqual(page.errors, []);
});

test('the receipt search: converted prices, exclusions, hits by name, weight and mixed texts', T, async () => {
  const page = await clerk();
  await openReceipts(page);
  await page.click(rowWith('mdlDocList', 'DBListDoc', 'ПН-6004'));
  await page.waitForSelector(sel(R));
  // The euro coffee: the sale price in hryvnias, the expected price in euros.
  await scan(page, R, '4820000000093');
  await editorShown(page);
  assert.deepEqual((await editorValues(page)).slice(2, 4), ['12.5', '806.4']);
  assert.deepEqual(await rowsOf(page, R, 'SearchGrid'), [['Кава в зернах арабіка 1 кг', '12.5', '4820000000093']]);
  await page.click(inForm(E, 'UnimBitBtn2'));
  await editorGone(page);
  // Delivery price 0 starts at 0.01; an empty one starts empty and Save focuses it.
  await scan(page, R, '4820000000147');
  await editorShown(page);
  assert.equal(await page.inputValue(input('UnimDBNumberEdit1')), '0.01');
  await page.click(inForm(E, 'UnimBitBtn2'));
  await editorGone(page);
  await scan(page, R, '4820000000154');
  await editorShown(page);
  assert.equal(await page.inputValue(input('UnimDBNumberEdit1')), '');
  await save(page);
  assert.equal(await focusAfter(page, 'UnimDBNumberEdit1'), 'UnimDBNumberEdit1');
  await page.click(inForm(E, 'UnimBitBtn2'));
  await editorGone(page);
  // Never listed: the juice of a menu group, the packaging. The clerk is told.
  for (const never of ['4820000000161', 'Пакет']) {
    await scan(page, R, never);
    assert.equal(await message(page), `Товар «${never}» не знайдено.`, never);
    assert.deepEqual(await rowsOf(page, R, 'SearchGrid'), [], never);
    assert.equal(await page.locator(sel(E)).count(), 0, never);
  }
  // Several hits by name; a weight label; a name with a digit.
  await scan(page, R, 'Кава');
  assert.deepEqual((await rowsOf(page, R, 'SearchGrid')).map((r) => r[0]),
    ['Кава & вершки <10 пак.>', 'Кава в зернах арабіка 1 кг']);
  await shot(page, 'phone-hits');
  await scan(page, R, '2900123004350');
  await editorShown(page);
  assert.equal(await page.inputValue(input('UnimDBEdit1')), 'Сир твердий ваговий');
  await page.click(inForm(E, 'UnimBitBtn2'));
  await editorGone(page);
  await scan(page, R, 'Молоко 2,5');
  await editorShown(page);
  assert.equal(await page.inputValue(input('UnimDBEdit1')), 'Молоко 2,5% 900 г');
  await page.click(inForm(E, 'UnimBitBtn2'));
  await editorGone(page);
  assert.equal(row(`select count(*) as N from DEALERSHIP01;`).N, '2');
  assert.deepEqual(page.errors, []);
});

test('without the dialog a scan is saved with quantity 1 and a disclosed row keeps its values', T, async () => {
  const page = await clerk({ showDialog: 0 });
  await openReceipts(page);
  await page.click(rowWith('mdlDocList', 'DBListDoc', 'ПН-6004'));
  await page.waitForSelector(sel(R));
  await scan(page, R, '4820000000017');
  assert.equal(await page.locator(sel(E)).count(), 0);
  await searchReady(page, R);
  assert.equal(await page.inputValue(input('SearchText')), '');
  assert.deepEqual(row(`select QUANTITY, DELIVERYPRICE from DEALERSHIP01 where IDINVOICE01 = 6004 and IDCOMMODITY = 2001;`),
    { QUANTITY: '1.000000', DELIVERYPRICE: '35.0000' });
  assert.equal(row(`select COSTAMOUNT from INVOICE01 where IDKEY = 6004;`).COSTAMOUNT, '1263.80');
  const rows = await toRows(page);
  assert.equal(rows.length, 3);
  await page.click(`${rowWith(R, 'DataGrid', 'Молоко')} .list-disc`);
  await settled(page);
  assert.equal(await page.locator(sel(E)).count(), 0);
  assert.deepEqual(row(`select QUANTITY, DELIVERYPRICEEXPECT from DEALERSHIP01 where IDKEY = 6104;`),
    { QUANTITY: '24.000000', DELIVERYPRICEEXPECT: '32.000' });
  assert.deepEqual(page.errors, []);
});

test('the price checker: no rights needed, lists only, colours, shared with an inventory', T, async () => {
  const page = await clerk();
  program.isql(`update USERPRIVILAGE set PRIVILAGELIST = '' where IDKEY = 5;`);
  const P = 'mdlPriceChecker';
  for (const showing of [1, 2]) {
    await page.click(sel('UnimBitBtn5'));
    await page.waitForSelector(sel(P));
    assert.equal(await caption(page, P), 'Перевірка ціни');
    await searchReady(page, P);
    assert.equal(await page.inputValue(input('SearchText')), '', `showing ${showing}`);
    await fits(page, P);
    if (showing === 1) {
      await page.keyboard.type('Цук');
      await page.click(`${sel(P)} .form-close`);
      await page.waitForSelector(sel(P), { state: 'detached' });
    }
  }
  // One hit stays listed; a tap adds nothing and opens nothing.
  await scan(page, P, '4820000000017');
  let hits = await rowsOf(page, P, 'SearchGrid');
  assert.equal(hits.length, 1);
  await page.click(rowWith(P, 'SearchGrid', 'Цукор'));
  await settled(page);
  assert.equal(await page.locator('[data-name="frmDocInside"], .msgbox').count(), 0);
  // The oil lies in the store only. The tap left the focus on the list: the clerk taps the
  // search text first.
  await page.click(input('SearchText'));
  await scan(page, P, 'Олія');
  assert.deepEqual(await rowsOf(page, P, 'SearchGrid'), []);
  // The mint tea's colour word in its colour.
  await scan(page, P, '4820000000123');
  const colour = await page.$eval(`${rowWith(P, 'SearchGrid', 'м')} .list-cell:nth-child(4) font`,
    (f) => [f.textContent, f.getAttribute('color')]);
  assert.ok(colour[0] && colour[1], JSON.stringify(colour));
  await shot(page, 'phone-pricecheck');
  assert.equal(row(`select count(*) as N from INVENTORYDATA;`).N, '3');
  // One list for the session: an inventory's search shows the same hits until it searches.
  await page.click(`${sel(P)} .form-close`);
  program.isql(`update USERPRIVILAGE set USERTYPE = 1 where IDKEY = 5;`);
  await page.click(sel('InvList'));
  await page.waitForSelector(sel('mdlDocList'));
  await page.click(rowWith('mdlDocList', 'DBListDoc', 'ІН-6001'));
  await page.waitForSelector(sel('mdlDocInside'));
  hits = await rowsOf(page, 'mdlDocInside', 'SearchGrid');
  assert.equal(hits.length, 1);
  assert.match(hits[0][0], /Чай м'ятний/);
  assert.deepEqual(page.errors, []);
});
