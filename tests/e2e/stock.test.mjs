// Browser tests of the stock screens on the real server with the demo database: the clerk
// "bondarpetro" lists documents by day, creates them, scans and types goods into them and
// edits their rows, on a phone and on a tablet.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, sel, inForm, input, text, signIn, settled, message } from './program.mjs';
import { fits } from './layout.mjs';

const T = { timeout: 120000 };
const phone = { width: 390, height: 844 };

let program;
afterEach(async () => {
  await program?.stop();
  program = null;
});

// A fresh program and demo database, the stock panels, and the clerk signed in.
async function clerk({ showDialog = 1, viewport = phone } = {}) {
  program = await startProgram({ app: 'lumex', depot: 1, extra: { ShowDialog: showDialog } });
  const page = await program.open([], viewport);
  await signIn(page, '4444');
  return page;
}

const row = (sql) => program.row(sql);

// The list's document numbers.
const numbers = async (page) => (await rowsOf(page, 'mdlDocList', 'DBListDoc')).map((r) => r[0]);

const day = (offset) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};
const shownDay = (offset, sep) => day(offset).split('-').reverse().join(sep);

const caption = (page, form) => text(page, `${sel(form)} .form-caption`);

// The cells of a list's rows, as the clerk reads them.
async function rowsOf(page, form, list) {
  await settled(page);
  return page.$$eval(`${inForm(form, list)} .list-row`,
    (rows) => rows.map((r) => [...r.querySelectorAll('.list-cell')].map((c) => c.textContent)));
}

async function tapRow(page, form, list, containing) {
  await page.click(`${inForm(form, list)} .list-row:has-text("${containing}")`);
}

// Waits until the contents screen's search text has the focus and takes typing.
async function searchReady(page) {
  await page.waitForFunction(() => {
    const e = document.activeElement;
    return e && e.closest('[data-name="SearchText"]') && !e.readOnly;
  });
}

// A scanner: the code typed at once and Enter, into the focused search text.
async function scan(page, code) {
  await searchReady(page);
  await page.keyboard.type(code);
  await page.keyboard.press('Enter');
  await settled(page);
}

const editorShown = (page) => page.waitForSelector(sel('frmDocInside'));
const editorGone = (page) => page.waitForSelector(sel('frmDocInside'), { state: 'detached' });

// The editor's name, barcode, price and quantity as shown.
async function editorValues(page, set) {
  const out = [];
  for (const f of ['text', 'barcode', 'saleprice', set === 1 ? 'Quantity' : 'quantity'])
    out.push(await page.inputValue(input(`FldSet_${set}_${f}`)));
  return out;
}

async function openList(page, button) {
  await page.click(sel(button));
  await page.waitForSelector(sel('mdlDocList'));
  await settled(page);
}

// "+", then Save with what the dialog holds.
async function newDocument(page, fill = async () => {}) {
  await page.click(`${sel('mdlDocList')} .tbtn[data-btn="1"]`);
  await page.waitForSelector(sel('frmDocList'));
  await settled(page);
  await fill();
  await page.click(inForm('frmDocList', 'UnimBitBtn1'));
  await page.waitForSelector(sel('frmDocList'), { state: 'detached' });
  await page.waitForSelector(sel('mdlDocInside'));
}

async function inventoryRoad(viewport, turned) {
  const page = await clerk({ viewport });
  // 1. Today's inventories.
  await openList(page, 'InvList');
  assert.equal(await caption(page, 'mdlDocList'), 'Інвентаризація');
  let rows = await rowsOf(page, 'mdlDocList', 'DBListDoc');
  assert.deepEqual(rows.find((r) => r[0] === 'ІН-6001'), ['ІН-6001', 'Ресторан «Смачна хата»', '680']);
  await fits(page, 'mdlDocList');
  // 2. Yesterday's only; the menu shows today again.
  const yesterday = row(`select cast(list(IDNO) as varchar(500)) as NOS from INVENTORY where IDDATE = current_date - 1;`).NOS;
  assert.ok(yesterday && yesterday !== '<null>', 'the demo data has an inventory of yesterday');
  await page.fill(`${sel('DatePicker')} .date-picker`, day(-1));
  assert.deepEqual((await numbers(page)).join(','), yesterday);
  await page.click(`${sel('mdlDocList')} .form-close`);
  await openList(page, 'InvList');
  assert.equal(await page.inputValue(input('DatePicker')), shownDay(0, '/'));
  const known = await numbers(page);
  assert.ok(known.includes('ІН-6001'));
  // 3. A new inventory: today and depot 1 preset; it opens on the search page.
  await newDocument(page, async () => {
    assert.equal(await caption(page, 'frmDocList'), 'Новий (Інвентаризація)');
    assert.equal(await page.inputValue(input('FldSet_0_Date')), shownDay(0, '/'));
    assert.equal(await page.inputValue(input('FldSet_0_Depot')), '1');
    assert.equal(await page.locator(`${sel('frmDocList')} .form-close:not(.hidden)`).count(), 0);
    await fits(page, 'frmDocList');
  });
  await searchReady(page);
  await fits(page, 'mdlDocInside');
  // 4. A scanned barcode: the editor, prefilled; 5 replaces the count, Enter saves.
  await scan(page, '4820000000086');
  await editorShown(page);
  assert.equal(await caption(page, 'frmDocInside'), 'Новий');
  assert.deepEqual(await editorValues(page, 0), ['Вода мінеральна 1,5 л', '4820000000086', '29', '24']);
  await fits(page, 'frmDocInside');
  await page.keyboard.type('5');
  await page.keyboard.press('Enter');
  await editorGone(page);
  // 5. Two weight goods, the one without stock at quantity 1.
  await scan(page, 'ваг');
  const hits = await rowsOf(page, 'mdlDocInside', 'SearchGrid');
  assert.equal(hits.length, 2);
  await fits(page, 'mdlDocInside');
  assert.deepEqual(hits.find((h) => h[0].includes('Ковбаса')).slice(1, 3), ['245', '1']);
  await tapRow(page, 'mdlDocInside', 'SearchGrid', 'Ковбаса');
  await editorShown(page);
  await page.click(inForm('frmDocInside', 'UnimBitBtn1'));
  await editorGone(page);
  // 6. The rows page.
  await page.click(`${sel('mdlDocInside')} .tbtn[data-btn="2"]`);
  rows = await rowsOf(page, 'mdlDocInside', 'DataGrid');
  assert.deepEqual(rows.map((r) => [r[0].trim(), r[2]]).sort(),
    [['1021 Вода мінеральна 1,5 л 4820000000086', '5'], ['124 Ковбаса варена вагова', '1']]);
  // 7. An existing row: "edit" with the delete button; 7 saved.
  await tapRow(page, 'mdlDocInside', 'DataGrid', 'Вода');
  await editorShown(page);
  assert.equal(await caption(page, 'frmDocInside'), 'Редагування');
  assert.ok(await page.isVisible(inForm('frmDocInside', 'UnimBitBtn3')));
  await page.keyboard.type('7');
  await page.click(inForm('frmDocInside', 'UnimBitBtn1'));
  await editorGone(page);
  // 8. The other row deleted.
  await tapRow(page, 'mdlDocInside', 'DataGrid', 'Ковбаса');
  await editorShown(page);
  await page.click(inForm('frmDocInside', 'UnimBitBtn3'));
  await editorGone(page);
  rows = await rowsOf(page, 'mdlDocInside', 'DataGrid');
  assert.deepEqual(rows.map((r) => r[2]), ['7']);
  // 9. Back in the list with its total: 7 × 29.
  await page.click(`${sel('mdlDocInside')} .form-close`);
  rows = await rowsOf(page, 'mdlDocList', 'DBListDoc');
  assert.deepEqual(rows.filter((r) => !known.includes(r[0])).map((r) => r.slice(1)),
    [['Ресторан «Смачна хата»', '203']]);
  if (turned) {
    await page.setViewportSize(turned);
    await page.waitForFunction(
      () => document.querySelector('[data-name="mdlDocList"] .form-caption').textContent === 'Список документів');
    await fits(page, 'mdlDocList');
  }
  assert.deepEqual(page.errors, []);
}

test('an inventory on a phone: list by day, a new document, scans, rows edited and deleted', T,
  () => inventoryRoad(phone));

test('the same on a tablet, which then turns', T,
  () => inventoryRoad({ width: 768, height: 1024 }, { width: 1024, height: 768 }));

test('a transfer: the receiving depot must be chosen, a single hit opens the editor', T, async () => {
  const page = await clerk();
  await openList(page, 'UnimBitBtn2');
  assert.equal(await caption(page, 'mdlDocList'), 'Переміщення');
  const known = await numbers(page);
  await page.click(`${sel('mdlDocList')} .tbtn[data-btn="1"]`);
  await page.waitForSelector(sel('frmDocList'));
  await settled(page);
  // Receiving above sending; the sending depot preset, the receiving one empty.
  const inBox = await page.locator(sel('FldSet_1_depotin')).boundingBox();
  const outBox = await page.locator(sel('FldSet_1_depotout')).boundingBox();
  assert.ok(inBox.y < outBox.y);
  assert.equal(await page.inputValue(input('FldSet_1_depotout')), '1');
  assert.equal(await page.inputValue(input('FldSet_1_depotin')), '');
  // Refused without a message: the focus goes to the receiving depot.
  await page.click(inForm('frmDocList', 'UnimBitBtn1'));
  await settled(page);
  assert.ok(await page.isVisible(sel('frmDocList')));
  assert.equal(await page.locator('.msgbox').count(), 0);
  await page.waitForFunction(() => document.activeElement?.closest('[data-name="FldSet_1_depotin"]'));
  await page.selectOption(input('FldSet_1_depotin'), '2');
  await page.click(inForm('frmDocList', 'UnimBitBtn1'));
  await page.waitForSelector(sel('mdlDocInside'));
  // Only the cheese has stock among the weight goods: it goes straight into the editor.
  await scan(page, 'ваг');
  await editorShown(page);
  assert.equal(await caption(page, 'frmDocInside'), 'Новий');
  assert.deepEqual(await editorValues(page, 1), ['Сир твердий ваговий', '', '389', '4.35']);
  await page.keyboard.type('2');
  await page.keyboard.press('Enter');
  await editorGone(page);
  await page.click(`${sel('mdlDocInside')} .form-close`);
  const rows = await rowsOf(page, 'mdlDocList', 'DBListDoc');
  assert.deepEqual(rows.filter((r) => !known.includes(r[0])).map((r) => r.slice(1)),
    [['Ресторан «Смачна хата»', 'Центральний склад', '778']]);
  assert.deepEqual(page.errors, []);
});

test('a write-off without the dialog: scans are saved at once, a tap still opens the row', T, async () => {
  const page = await clerk({ showDialog: 0 });
  await openList(page, 'UnimBitBtn4');
  await newDocument(page);
  // Two scans back to back: each is saved with quantity 1, no dialog opens.
  await scan(page, '4820000000086');
  assert.equal(await page.inputValue(input('SearchText')), '');
  await scan(page, '4820000000017');
  assert.equal(await page.locator(sel('frmDocInside')).count(), 0);
  await searchReady(page);
  assert.equal(await page.inputValue(input('SearchText')), '');
  await page.click(`${sel('mdlDocInside')} .tbtn[data-btn="2"]`);
  const rows = await rowsOf(page, 'mdlDocInside', 'DataGrid');
  assert.deepEqual(rows.map((r) => r[2]), ['1', '1']);
  await tapRow(page, 'mdlDocInside', 'DataGrid', 'Вода');
  await editorShown(page);
  assert.equal(await caption(page, 'frmDocInside'), 'Редагування');
  assert.equal(await page.inputValue(input('FldSet_2_quantity')), '1');
  await page.click(inForm('frmDocInside', 'UnimBitBtn2'));
  await editorGone(page);
  assert.deepEqual(page.errors, []);
});

test('codes scanned faster than they are looked up each land as a row of their own', T, async () => {
  const page = await clerk({ showDialog: 0 });
  await openList(page, 'UnimBitBtn4');
  await newDocument(page);
  await searchReady(page);
  // The second code follows the first's Enter at once, as a scanner's does.
  for (const code of ['4820000000086', '4820000000017']) {
    await page.keyboard.type(code);
    await page.keyboard.press('Enter');
  }
  await settled(page);
  await searchReady(page);
  assert.equal(await page.inputValue(input('SearchText')), '');
  await page.click(`${sel('mdlDocInside')} .tbtn[data-btn="2"]`);
  const rows = await rowsOf(page, 'mdlDocInside', 'DataGrid');
  assert.equal(rows.length, 2, JSON.stringify(rows));
  assert.deepEqual(rows.map((r) => r[2]), ['1', '1']);
  assert.ok(rows.some((r) => r[0].includes('Вода')), JSON.stringify(rows));
  assert.deepEqual(page.errors, []);
});

// A scanner at its own speed: a few milliseconds a key, then Enter, into whatever has the focus.
async function burst(page, code) {
  await page.keyboard.type(code, { delay: 3 });
  await page.keyboard.press('Enter');
}

// The editor's turn for the item named: its count has the focus, selected; the clerk's count
// and Enter save it.
async function countIn(page, name, count) {
  await page.waitForFunction((n) => {
    const t = document.querySelector('[data-name="frmDocInside"] [data-name="FldSet_0_text"] .field-input');
    const e = document.activeElement;
    return t?.value.includes(n) && e?.closest('[data-name="FldSet_0_quantity"]') &&
      e.selectionStart === 0 && e.selectionEnd === e.value.length;
  }, name, { timeout: 10000 }).catch(async (e) => {
    // What the clerk sees instead.
    const seen = await page.evaluate(() => ({
      editor: document.querySelector('[data-name="frmDocInside"] [data-name="FldSet_0_text"] .field-input')?.value,
      count: document.querySelector('[data-name="FldSet_0_quantity"] .field-input')?.value,
      search: document.querySelector('[data-name="SearchText"] .field-input')?.value,
      focus: document.activeElement?.closest('[data-name]')?.dataset.name,
      boxes: [...document.querySelectorAll('.msgbox .msg-text')].map((m) => m.textContent),
    }));
    throw new Error(`no turn for ${name}: ${JSON.stringify(seen)}; stored ${await storedInventory(page)}`);
  });
  await page.keyboard.type(count);
  await page.keyboard.press('Enter');
}

// The new inventory's rows as stored: item and count, and the count nobody may have typed.
async function storedInventory(page) {
  await settled(page);
  const doc = row(`select max(IDKEY) as K from INVENTORY;`).K;
  const rows = row(`select cast(list(c.TEXT || '=' || cast(d.QUANTITYINDEPOT as bigint), ';') as varchar(2000)) as R
    from INVENTORYDATA d join COMMODITY c on c.IDKEY = d.IDCOMMODITY where d.IDINVENTORY = ${doc};`).R;
  return rows === '<null>' ? [] : rows.split(';').sort();
}

test('a code scanned into the open editor is a code of its own turn, never its count', T, async () => {
  const page = await clerk();
  await openList(page, 'InvList');
  const known = await numbers(page);
  await newDocument(page);
  await scan(page, '4820000000086');
  await editorShown(page);
  await page.waitForFunction(() => document.activeElement?.closest('[data-name="FldSet_0_quantity"]'));
  // The focus is in the count, as it should be; the scanner's code goes there.
  await burst(page, '4820000000017');
  // The water's count is the clerk's; the sugar comes next, with its own count.
  await countIn(page, 'Вода', '5');
  await countIn(page, 'Цукор', '2');
  await editorGone(page);
  assert.deepEqual(await storedInventory(page),
    ['Вода мінеральна 1,5 л=5', 'Цукор білий 1 кг=2']);
  assert.equal(await page.locator('.msgbox').count(), 0);
  // A later normal count saves, and the list totals what is stored: 5 × 29 + 2 × 42.5 + 4 × 29.
  await scan(page, '4820000000086');
  await countIn(page, 'Вода', '4');
  await editorGone(page);
  await page.click(`${sel('mdlDocInside')} .form-close`);
  const rows = await rowsOf(page, 'mdlDocList', 'DBListDoc');
  assert.deepEqual(rows.filter((r) => !known.includes(r[0])).map((r) => r.slice(1)),
    [['Ресторан «Смачна хата»', '346']]);
  assert.deepEqual(page.errors, []);
});

test('three codes at scanner speed: each its own row, in order, with the counts the clerk enters', T, async () => {
  const page = await clerk();
  await openList(page, 'InvList');
  await newDocument(page);
  await searchReady(page);
  for (const code of ['4820000000086', '4820000000017', '4820000000031']) await burst(page, code);
  await countIn(page, 'Вода', '5');
  await countIn(page, 'Цукор', '3');
  await countIn(page, 'Борошно', '2');
  await editorGone(page);
  await settled(page);
  assert.equal(await page.locator('.msgbox').count(), 0);
  assert.deepEqual(await storedInventory(page), [
    'Борошно пшеничне вищого ґатунку 2 кг=2', 'Вода мінеральна 1,5 л=5', 'Цукор білий 1 кг=3']);
  assert.equal(await page.inputValue(input('SearchText')), '');
  // Nothing stays in front: a tap on the rows page opens a row.
  await page.click(`${sel('mdlDocInside')} .tbtn[data-btn="2"]`);
  await tapRow(page, 'mdlDocInside', 'DataGrid', 'Цукор');
  await editorShown(page);
  assert.equal(await page.inputValue(input('FldSet_0_quantity')), '3');
  await page.click(inForm('frmDocInside', 'UnimBitBtn2'));
  await editorGone(page);
  assert.deepEqual(page.errors, []);
});

// A scanner that stalls once: a few milliseconds a key, one key held back `pause` ms after the
// `after`-th character, then Enter.
async function stalled(page, code, after = 3, pause = 300) {
  await page.keyboard.type(code.slice(0, after), { delay: 5 });
  await page.waitForTimeout(pause);
  await page.keyboard.type(code.slice(after), { delay: 5 });
  await page.keyboard.press('Enter');
}

// A new inventory whose water row editor is open, its count focused.
async function waterEditor() {
  const page = await clerk();
  await openList(page, 'InvList');
  await newDocument(page);
  await scan(page, '4820000000086');
  await editorShown(page);
  await page.waitForFunction(() => document.activeElement?.closest('[data-name="FldSet_0_quantity"]'));
  return page;
}

// A code scanned into the open editor's count, one key held back: up to about a second it goes
// whole to the search (the sugar's turn comes); past that its head is no count either, and the
// rest is reported not found. The water's count is the clerk's 2 either way, never "482" and 2.
test('a code that stalls inside, scanned into the open editor, never leaves digits in the count', T, async () => {
  for (const { pause, sugar } of [{ pause: 300, sugar: true }, { pause: 1300, sugar: false }]) {
    const page = await waterEditor();
    await stalled(page, '4820000000017', 3, pause);
    await countIn(page, 'Вода', '2');
    if (sugar) await countIn(page, 'Цукор', '3');
    await editorGone(page);
    if (!sugar) assert.equal(await message(page), 'Товар «0000000017» не знайдено.');
    assert.equal(await page.locator('.msgbox').count(), 0, `${pause} ms`);
    assert.deepEqual(await storedInventory(page),
      ['Вода мінеральна 1,5 л=2', ...(sugar ? ['Цукор білий 1 кг=3'] : [])], `${pause} ms`);
    assert.deepEqual(page.errors, []);
    await program.stop();
    program = null;
  }
});

// Three codes at scanner pace, the middle one stalled after its third digit, each given its
// editor in turn with the clerk's count: into the search text, or into the count of an editor
// already open (whose own count is then the clerk's).
for (const into of ['search', 'editor']) {
  test(`three codes with the middle one stalled, typed into the ${into}: none is lost`, T, async () => {
    let page;
    const turns = [['Цукор', '3'], ['Борошно', '4'], ['Сметана', '6']];
    if (into === 'editor') {
      page = await waterEditor();
      turns.unshift(['Вода', '2']);
    } else {
      page = await clerk();
      await openList(page, 'InvList');
      await newDocument(page);
      await searchReady(page);
    }
    await burst(page, '4820000000017');
    await stalled(page, '4820000000031');
    await burst(page, '4820000000062');
    for (const [name, count] of turns) await countIn(page, name, count);
    await editorGone(page);
    await settled(page);
    assert.equal(await page.locator('.msgbox').count(), 0);
    const stored = await storedInventory(page);
    assert.deepEqual(stored, [
      'Борошно пшеничне вищого ґатунку 2 кг=4', ...(into === 'editor' ? ['Вода мінеральна 1,5 л=2'] : []),
      'Сметана 20% 350 г=6', 'Цукор білий 1 кг=3'], JSON.stringify(stored));
    assert.deepEqual(page.errors, []);
  });
}

// A code the depot does not know, between two it does: each known one gets its editor in turn,
// the unknown one is reported once they are done, and nothing is stored for it.
test('three codes at scanner speed, the middle one unknown: it is reported, the others counted', T, async () => {
  const page = await clerk();
  await openList(page, 'InvList');
  await newDocument(page);
  await searchReady(page);
  for (const code of ['4820000000017', '4820000009999', '4820000000031']) await burst(page, code);
  await countIn(page, 'Цукор', '3');
  await countIn(page, 'Борошно', '4');
  await editorGone(page);
  assert.equal(await message(page), 'Товар «4820000009999» не знайдено.');
  await searchReady(page);
  assert.equal(await page.locator('.msgbox').count(), 0);
  assert.deepEqual(await storedInventory(page), ['Борошно пшеничне вищого ґатунку 2 кг=4', 'Цукор білий 1 кг=3']);
  assert.deepEqual(page.errors, []);
});

// A scan with no input focused: the rows page after a row's editor closes, and after the
// count-bound message is closed. The code is searched as if typed into the search text.
test('a scan while no input has the focus is searched', T, async () => {
  const page = await waterEditor();
  await page.keyboard.type('5');
  await page.keyboard.press('Enter');
  await editorGone(page);
  await page.click(`${sel('mdlDocInside')} .tbtn[data-btn="2"]`);
  await tapRow(page, 'mdlDocInside', 'DataGrid', 'Вода');
  await editorShown(page);
  await page.click(inForm('frmDocInside', 'UnimBitBtn2'));
  await editorGone(page);
  await settled(page);
  const noInput = () => page.evaluate(() => !document.activeElement?.closest('input, textarea'));
  assert.ok(await noInput());
  await burst(page, '4820000000017');
  await countIn(page, 'Цукор', '3');
  await editorGone(page);
  // A count past the bound: its message, closed, leaves the editor open and no input focused.
  // The code scanned then is searched once the clerk has corrected the count.
  await tapRow(page, 'mdlDocInside', 'DataGrid', 'Вода');
  await editorShown(page);
  const count = input('FldSet_0_quantity');
  await page.fill(count, '99999999999');
  await page.press(count, 'Enter');
  await message(page);
  assert.ok(await noInput());
  await burst(page, '4820000000031');
  await page.fill(count, '6');
  await page.press(count, 'Enter');
  await countIn(page, 'Борошно', '4');
  await editorGone(page);
  assert.deepEqual(await storedInventory(page),
    ['Борошно пшеничне вищого ґатунку 2 кг=4', 'Вода мінеральна 1,5 л=6', 'Цукор білий 1 кг=3']);
  assert.deepEqual(page.errors, []);
});

test('searches by code, name and barcode', T, async () => {
  const page = await clerk();
  const eight = row(`select first 1 BARCODE, TEXT from COMMODITY where char_length(BARCODE) = 8 and BARCODE starting with '29';`);
  const quote = row(`select first 1 TEXT from COMMODITY where IDCLASS = 0 and TEXT containing '''';`);
  const markup = row(`select first 1 TEXT from COMMODITY where IDCLASS = 0 and TEXT containing '&' and TEXT containing '<';`);
  assert.ok(eight.BARCODE && quote.TEXT && markup.TEXT, 'the demo data has the goods of these cases');
  // What a scan or a typed text gives in an inventory and in a transfer.
  const cases = [
    { kind: 'InvList', text: '4820000000086', added: 'Вода мінеральна 1,5 л' },
    { kind: 'InvList', text: '4820000000031', added: 'Борошно пшеничне вищого ґатунку 2 кг' },
    { kind: 'InvList', text: '4820000000116', listed: ['Молоко 2,5% 900 г', 'Молоко 2,5% 900 г'] },
    { kind: 'InvList', text: '2900123012345', added: 'Сир твердий ваговий' },
    { kind: 'InvList', text: '2900124012345', added: 'Ковбаса варена вагова', quantity: '1' },
    { kind: 'UnimBitBtn2', text: '2900124012345', notFound: true },
    { kind: 'InvList', text: '1012', added: 'Сметана 20% 350 г' },
    { kind: 'InvList', text: eight.BARCODE, added: eight.TEXT },
    { kind: 'InvList', text: '4', stays: true },
    { kind: 'InvList', text: quote.TEXT, added: quote.TEXT },
    { kind: 'InvList', text: markup.TEXT, added: markup.TEXT },
    { kind: 'InvList', text: 'Молоко 2,5', listed: ['Молоко 2,5% 900 г', 'Молоко 2,5% 900 г'] },
  ];
  let open = '';
  for (const c of cases) {
    const what = `${c.kind} ${c.text}`;
    if (open !== c.kind) {
      if (open) {
        await page.click(`${sel('mdlDocInside')} .form-close`);
        await page.click(`${sel('mdlDocList')} .form-close`);
      }
      await openList(page, c.kind);
      await tapRow(page, 'mdlDocList', 'DBListDoc', c.kind === 'InvList' ? 'ІН-6001' : 'ПМ-6002');
      await page.waitForSelector(sel('mdlDocInside'));
      open = c.kind;
    }
    await scan(page, c.text);
    if (c.added) {
      await editorShown(page);
      const set = c.kind === 'InvList' ? 0 : 1;
      const [name, , , quantity] = await editorValues(page, set);
      assert.equal(name, c.added, what);
      if (c.quantity) assert.equal(quantity, c.quantity, what);
      // The hit behind the editor shows the name as written.
      const hits = await rowsOf(page, 'mdlDocInside', 'SearchGrid');
      assert.ok(hits.length === 1 && hits[0][0].includes(c.added), `${what}: ${JSON.stringify(hits)}`);
      await page.click(inForm('frmDocInside', 'UnimBitBtn2'));
      await editorGone(page);
    } else if (c.listed) {
      const hits = await rowsOf(page, 'mdlDocInside', 'SearchGrid');
      assert.deepEqual(hits.map((h) => c.listed.find((l) => h[0].includes(l))), c.listed, what);
      assert.equal(await page.locator(sel('frmDocInside')).count(), 0, what);
      await searchReady(page);
    } else if (c.notFound) {
      assert.equal(await message(page), `Товар «${c.text}» не знайдено.`, what);
      assert.deepEqual(await rowsOf(page, 'mdlDocInside', 'SearchGrid'), [], what);
      assert.equal(await page.locator(sel('frmDocInside')).count(), 0, what);
      await searchReady(page);
    } else if (c.stays) {
      assert.equal(await page.inputValue(input('SearchText')), c.text, what);
      await page.fill(input('SearchText'), '');
    }
  }
  assert.deepEqual(page.errors, []);
});

test('an inventory dated tomorrow keeps its own rows and total', T, async () => {
  const page = await clerk();
  await openList(page, 'InvList');
  const known = await numbers(page);
  await newDocument(page, async () => {
    await page.fill(`${sel('FldSet_0_Date')} .date-picker`, day(1));
    await settled(page);
  });
  await scan(page, '4820000000086');
  await editorShown(page);
  await page.keyboard.press('Enter');
  await editorGone(page);
  await page.click(`${sel('mdlDocInside')} .tbtn[data-btn="2"]`);
  let rows = await rowsOf(page, 'mdlDocInside', 'DataGrid');
  assert.deepEqual(rows.map((r) => r[2]), ['24']);
  await page.click(`${sel('mdlDocInside')} .form-close`);
  // Today: the same documents, the inventory of today with its total and its one row.
  assert.deepEqual(await numbers(page), known);
  rows = await rowsOf(page, 'mdlDocList', 'DBListDoc');
  assert.deepEqual(rows.find((r) => r[0] === 'ІН-6001'), ['ІН-6001', 'Ресторан «Смачна хата»', '680']);
  await tapRow(page, 'mdlDocList', 'DBListDoc', 'ІН-6001');
  await page.waitForSelector(sel('mdlDocInside'));
  await page.click(`${sel('mdlDocInside')} .tbtn[data-btn="2"]`);
  rows = await rowsOf(page, 'mdlDocInside', 'DataGrid');
  assert.deepEqual(rows.map((r) => r[2]), ['16']);
  await page.click(`${sel('mdlDocInside')} .form-close`);
  // Tomorrow: the new inventory with 24 × 29.
  await page.fill(`${sel('DatePicker')} .date-picker`, day(1));
  rows = await rowsOf(page, 'mdlDocList', 'DBListDoc');
  assert.deepEqual(rows.filter((r) => !known.includes(r[0])).map((r) => r.slice(1)),
    [['Ресторан «Смачна хата»', '696']]);
  assert.deepEqual(page.errors, []);
});

test('the header dialog has no close button, and Cancel leaves no document', T, async () => {
  const page = await clerk();
  await openList(page, 'UnimBitBtn4');
  const known = await numbers(page);
  await page.click(`${sel('mdlDocList')} .tbtn[data-btn="1"]`);
  await page.waitForSelector(sel('frmDocList'));
  await settled(page);
  assert.equal(await caption(page, 'frmDocList'), 'Новий (Списання)');
  assert.equal(await page.locator(`${sel('frmDocList')} .form-close:not(.hidden)`).count(), 0);
  await page.click(inForm('frmDocList', 'UnimBitBtn2'));
  await page.waitForSelector(sel('frmDocList'), { state: 'detached' });
  await settled(page);
  assert.equal(await page.locator(sel('mdlDocInside')).count(), 0);
  assert.deepEqual(await numbers(page), known);
  // Read again from the database.
  await page.click(`${sel('mdlDocList')} .form-close`);
  await openList(page, 'UnimBitBtn4');
  assert.deepEqual(await numbers(page), known);
  assert.deepEqual(page.errors, []);
});
