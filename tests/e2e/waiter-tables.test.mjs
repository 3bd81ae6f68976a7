// Browser tests of the hall plan, the seat choice and the open bills on the real program with
// its own demo database, on the phone unless a test says otherwise.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, sel, text, signIn, message, settled } from './program.mjs';

const T = { timeout: 90000 };
const PHONE = { width: 390, height: 844 };
const VIEWS = [PHONE, { width: 844, height: 390 }, { width: 768, height: 1024 }, { width: 1024, height: 768 }];
const OLENA = '5551234';
const ANDRII = '2222';
const CLAIMED = 'Помилка! Інший користувач редагує дані!';
const BILL_GONE = 'Рахунок уже закрито або перенесено';

let program;

before(async () => {
  program = await startProgram();
  // Tables of the tests' own, so that no test changes what another one taps:
  // 6 far away on the plan, 7 for the double tap, 8 for a badge of long names, and the
  // terrace's T2 with a name of markup and Андрій's open bill on its seat 2.
  program.isql(`
    insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (106, 100, 1500, 900, '6', 1, 0);
    insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (107, 100, 220, 120, '7', 1, 0);
    insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (108, 100, 220, 220, '8', 1, 0);
    update XF_TABLES set TEXT='<b>VIP</b>' where IDKEY=202;
    ${bill(5911, 'Андрій Мельник', 202, 2, 85)}
    insert into DEALERSHIP03 (IDKEY, IDINVOICE03, IDCOMMODITY, IDSCHEME, COSTPRICE, SALEPRICE, IDCOLOR, QUANTITYFACTOR, QUANTITYBOX, QUANTITY, SALEPRICEEXPECT, SALEPRICEDISCOUNT, SALEPRICEDOC, QUANTITYBACK, ISGO, XF_PRINT) values (5950, 5911, 1001, 0, 0, 85, 1, 1, 1, 1, 85, 0, 85, 0, -1, 1);`);
});

after(async () => {
  await program?.stop();
});

// An open bill of today's shift.
function bill(id, waiter, table, seat, amount) {
  return `insert into INVOICE03 (IDKEY, IDPARENT, IDPARAM, IDCOMPANY, IDDATE, IDNO, IDCURRENCY, RATEAMOUNT, TAXNDS, TAXNDSTYPE, USERNAME, LASTCREATE, IDDEPOT, INVOICEDISCOUNT, IDCASHJORNAL, SALEAMOUNT, IDREPL, IDSAVE, AMOUNTSALE1, RATEAMOUNTAVANS1, RATEAMOUNTAVANS2, IDCLASS, XF_TABLE, XF_CHAIR, XF_PRINT1, BANKAMOUNT1, BANKAMOUNT2) values (${id}, ${id}, 0, 1, current_date, '${id}', 'UAH', 1, 0, 0, '${waiter}', current_timestamp, 1, 0, 2, ${amount}, '', 0, 0, 0, 0, 1, ${table}, ${seat}, 0, 0, 0);`;
}

// The keys of the open bills of today's shift on a table and seat.
function openBills(table, seat) {
  const out = program.isql(`select idkey from invoice03 where idcashjornal=2 and idsave=0 and xf_table=${table} and xf_chair=${seat};`);
  return [...out.matchAll(/^\s*(\d+)\s*$/gm)].map((m) => +m[1]);
}

const form = (name) => `.layer:last-child ${sel(name)}`;
const table = (hall, caption) => `${sel('HallScr' + hall)} .btn:has(.btn-text:text-is("${caption}"))`;
const seatRow = (i) => `${sel('UnimDBGrid1')} .list-row >> nth=${i}`;

async function signedIn(password, viewport = PHONE, ctx = program.ctx) {
  const page = await program.open([], viewport, ctx);
  await signIn(page, password);
  return page;
}

async function openTables(page) {
  await page.click(`${sel('MainmForm')} ${sel('UnimBitBtn1')}`);
  await page.waitForSelector(form('mdlTables'));
  await settled(page);
}

async function openBillsList(page) {
  await page.click(`${sel('MainmForm')} ${sel('UnimBitBtn3')}`);
  await page.waitForSelector(form('mdlBills'));
  await settled(page);
}

// Closes the order screen, which releases the bill and shows the rebuilt hall plan.
async function leaveOrder(page) {
  await page.click(`${form('mdlSale')} .form-close`);
  await page.waitForSelector(form('mdlTables'));
  await settled(page);
}

const caption = (page, name) => text(page, `${sel(name)} .form-caption`);
const rows = (page, list) =>
  page.$$eval(`${sel(list)} .list-row`, (rs) => rs.map((r) => [...r.children].map((c) => c.textContent)));

// Every element matching `s` is a target a finger hits: 50 px high at least.
async function tall(page, s) {
  const hs = await page.$$eval(s, (es) => es.map((e) => e.getBoundingClientRect().height));
  assert.ok(hs.length && hs.every((h) => h >= 50), `${s} heights ${hs}`);
}

// Every element matching `s` lies inside the viewport.
async function inView(page, s) {
  const vp = page.viewportSize();
  for (const el of await page.$$(s)) {
    const b = await el.boundingBox();
    assert.ok(b, `${s} is shown`);
    assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= vp.width + 0.5 && b.y + b.height <= vp.height + 0.5,
      `${s} at ${JSON.stringify(b)} lies inside ${vp.width}x${vp.height}`);
  }
}

test('the hall plan shows the tables where the database places them, with their bills', T, async () => {
  const page = await signedIn(OLENA);
  await openTables(page);
  assert.equal(await caption(page, 'mdlTables'), 'Основний зал');
  assert.deepEqual(await page.$$eval(`${sel('Halls')} .tab`, (ts) => ts.map((t) => t.textContent)),
    ['Основний зал', 'Тераса']);
  const box = await page.locator(sel('HallScr100')).boundingBox();
  for (const [name, x, y] of [['1', 20, 20], ['2', 120, 20], ['3', 220, 20], ['4', 20, 120]]) {
    const b = await page.locator(table(100, name)).boundingBox();
    assert.deepEqual([b.x - box.x, b.y - box.y, b.width, b.height], [x, y, 80, 80], `table ${name}`);
  }
  assert.equal(await page.locator(table(100, '5')).count(), 0);
  // Table 1: red and bold, the badge over the top of the button, its caption still clear.
  const one = page.locator(table(100, '1'));
  assert.equal(await one.locator('.btn-badge').textContent(), '230 Олена Коваль');
  assert.deepEqual(await one.evaluate((e) => [getComputedStyle(e).color, getComputedStyle(e).fontWeight]),
    ['rgb(255, 0, 0)', '700']);
  const badge = await one.locator('.btn-badge').boundingBox();
  const cap = await one.locator('.btn-text').boundingBox();
  assert.ok(badge.y + badge.height <= cap.y, 'the badge leaves the caption clear');
  const three = page.locator(table(100, '3'));
  assert.equal(await three.locator('.btn-badge').isVisible(), false);
  assert.deepEqual(await three.evaluate((e) => [getComputedStyle(e).color, getComputedStyle(e).fontWeight]),
    ['rgb(0, 0, 0)', '400']);
  await page.click(`${sel('Halls')} .tab:text-is("Тераса")`);
  await settled(page);
  assert.equal(await caption(page, 'mdlTables'), 'Тераса');
  // The close button leads back to the main menu.
  await page.click(`${form('mdlTables')} .form-close`);
  await page.waitForSelector(form('MainmForm'));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a table\'s badge wraps inside its square and leaves the table\'s name clear', T, async () => {
  // A four-figure bill of a waiter with long names; closed again at the end, so that the open
  // bills of the other tests stay as they were.
  program.isql(bill(5913, 'Олександра Бондаренко', 108, -1, 1234.56));
  // The default theme, and one whose buttons write their text in capitals.
  for (const theme of ['', 'material']) {
    const page = await program.open(theme ? [['_theme', theme]] : [], PHONE);
    await signIn(page, OLENA);
    await openTables(page);
    for (const [name, badge] of [['1', '230 Олена Коваль'], ['2', '215.75 Олена Коваль'],
      ['8', '1234.56 Олександра Бондаренко']]) {
      const tile = page.locator(table(100, name));
      const at = `table ${name} ${theme}`;
      assert.equal(await tile.locator('.btn-badge').textContent(), badge);
      const [t, b, c] = await tile.evaluate((e) => [e, e.querySelector('.btn-badge'), e.querySelector('.btn-text')]
        .map((x) => ({ ...x.getBoundingClientRect().toJSON(), cut: x.scrollWidth > x.clientWidth || x.scrollHeight > x.clientHeight })));
      assert.deepEqual([t.width, t.height], [80, 80], at);
      assert.ok(b.left >= t.left && b.right <= t.right && b.top >= t.top, `badge of ${at} ${JSON.stringify(b)} in ${JSON.stringify(t)}`);
      assert.ok(c.top >= b.bottom && c.bottom <= t.bottom, `name of ${at} ${JSON.stringify(c)} below its badge ${JSON.stringify(b)}`);
      assert.deepEqual([t.cut, b.cut, c.cut], [false, false, false], `nothing of ${at} is cut`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  program.isql('update INVOICE03 set IDSAVE=-1 where IDKEY=5913;');
});

test('on the phone the plan scrolls both ways to a far table, which opens', T, async () => {
  const page = await signedIn(OLENA);
  await openTables(page);
  const scroller = page.locator(sel('HallScr100'));
  const far = page.locator(table(100, '6'));
  await scroller.evaluate((e) => e.scrollTo(e.scrollWidth, e.scrollHeight));
  const [left, top] = await scroller.evaluate((e) => [e.scrollLeft, e.scrollTop]);
  assert.ok(left > 0 && top > 0, `scrolled to ${left}, ${top}`);
  await inView(page, table(100, '6'));
  // The furthest table stays clear of the foot strip and the box's edges.
  const b = await far.boundingBox();
  const sb = await scroller.boundingBox();
  assert.ok(b.y + b.height <= sb.y + sb.height && b.x + b.width <= sb.x + sb.width);
  await far.click();
  await page.waitForSelector(form('mdlSale'));
  assert.equal(await caption(page, 'mdlSale'), '6 ');
  await leaveOrder(page);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the seat choice of table 2: marks, the owner of each seat, the seat opened', T, async () => {
  const page = await signedIn(OLENA);
  await openTables(page);
  await page.click(table(100, '2'));
  await page.waitForSelector(form('mdlChiar'));
  await settled(page);
  assert.equal(await caption(page, 'mdlChiar'), '2');
  assert.deepEqual((await rows(page, 'UnimDBGrid1')).map((r) => r[0]),
    ['Місце -1', 'Місце 1', 'Місце 2', 'Місце 3', 'Місце 4']);
  // Seats 2 and 3 carry the red mark; seat 1 holds only a cancelled row.
  assert.deepEqual(await page.$$eval(`${sel('UnimDBGrid1')} .list-row`,
    (rs) => rs.map((r) => r.querySelector('font')?.getAttribute('color') ?? '')),
  ['', '', '#FF0000', '#FF0000', '']);
  for (const h of await page.$$eval(`${sel('UnimDBGrid1')} .list-row`, (rs) => rs.map((r) => r.getBoundingClientRect().height))) {
    assert.ok(h >= 50, `row of ${h}px`);
  }
  await inView(page, `${form('mdlChiar')} .btn`);
  for (const h of await page.$$eval(`${form('mdlChiar')} .btn`, (bs) => bs.map((b) => b.getBoundingClientRect().height))) {
    assert.ok(h >= 50, `button of ${h}px`);
  }
  // Андрій's seat: refused, nothing opens.
  await page.click(seatRow(3));
  await page.click(`${form('mdlChiar')} ${sel('UnimBitBtn1')}`);
  const refusal = await message(page);
  assert.match(refusal, /^Дана функція не доступна \[.+\]$/);
  assert.equal(await page.locator(sel('mdlSale')).count(), 0);
  // A free seat opens an empty bill.
  await page.click(table(100, '2'));
  await page.waitForSelector(form('mdlChiar'));
  await page.click(seatRow(4));
  await page.click(`${form('mdlChiar')} ${sel('UnimBitBtn1')}`);
  await page.waitForSelector(form('mdlSale'));
  assert.equal(await caption(page, 'mdlSale'), '2 Місце 4');
  await leaveOrder(page);
  assert.deepEqual(page.errors, []);
  await page.close();

  // Her own seat opens her bill.
  const again = await signedIn(OLENA);
  await openTables(again);
  await again.click(table(100, '2'));
  await again.waitForSelector(form('mdlChiar'));
  await again.click(seatRow(2));
  await again.click(`${form('mdlChiar')} ${sel('UnimBitBtn1')}`);
  await again.waitForSelector(form('mdlSale'));
  assert.equal(await caption(again, 'mdlSale'), '2 Місце 2');
  await leaveOrder(again);
  await again.close();
});

test('open bills: the waiter\'s own, a bill closed meanwhile says so and leaves the list', T, async () => {
  program.isql(bill(5912, 'Олена Коваль', 103, 1, 40));
  const page = await signedIn(OLENA);
  await openBillsList(page);
  assert.equal(await caption(page, 'mdlBills'), 'Відкриті рахунки');
  const list = await rows(page, 'GridBills');
  assert.deepEqual(list.map((r) => r[0]).sort(), ['1 ', '2 Місце 2', '3 Місце 1']);
  assert.deepEqual(list.find((r) => r[0] === '1 '), ['1 ', '-1', '230', 'Олена Коваль']);
  program.isql('update INVOICE03 set IDSAVE=-1 where IDKEY=5912;');
  await page.click(`${sel('GridBills')} .list-row:has-text("3 Місце 1")`);
  assert.equal(await message(page), BILL_GONE);
  await settled(page);
  assert.deepEqual((await rows(page, 'GridBills')).map((r) => r[0]).sort(), ['1 ', '2 Місце 2']);
  assert.equal(await page.locator(sel('mdlSale')).count(), 0);
  // A tap on a bill opens it; closing the order screen leads to the hall plan.
  await page.click(`${sel('GridBills')} .list-row:has-text("1 ")`);
  await page.waitForSelector(form('mdlSale'));
  assert.equal(await caption(page, 'mdlSale'), '1 ');
  await leaveOrder(page);
  assert.equal(await caption(page, 'mdlTables'), 'Основний зал');
  assert.deepEqual(page.errors, []);
  await page.close();
});

const menuRow = (page, name) => page.locator(`${sel('mGrid')} .list-row`).filter({ hasText: name }).first();
const billRows = (page) => page.locator(`${sel('bGrid')} .list-row`);
const amount = async (page) => +(await page.inputValue(`${sel('TltFld')} .field-input`)).replace(/\s/g, '');

// The row editor: quantity (empty: as it is), comment, save.
async function editRow(page, quantity, comment) {
  await page.waitForSelector(form('UnimBillrow'));
  if (quantity !== undefined) await page.fill(`${sel('UnimDBNumberEdit2')} .field-input`, quantity);
  if (comment !== undefined) await page.fill(`${sel('UnimDBMemo1')} .field-input`, comment);
  await page.click(`${form('UnimBillrow')} ${sel('UnimBitBtn1')}`);
  await page.waitForSelector(sel('UnimBillrow'), { state: 'hidden' });
  await settled(page);
}

test('the road of one order: plan, table, dishes, search, bill, change, cancel, back', T, async () => {
  const page = await signedIn(OLENA);
  // 1. The plan with table 1's bill.
  await openTables(page);
  assert.equal(await page.locator(table(100, '1')).locator('.btn-badge').textContent(), '230 Олена Коваль');
  // 2. Table 4 has no places: no seat choice.
  await page.click(table(100, '4'));
  await page.waitForSelector(form('mdlSale'));
  await settled(page);
  assert.equal(await caption(page, 'mdlSale'), '4 ');
  // 3. Борщ through the editor: 1.5 with a comment; its menu row shows it, marked.
  const price = async (name) => +(await menuRow(page, name).locator('.list-cell').nth(1).textContent());
  const borshchPrice = await price('Борщ український');
  await menuRow(page, 'Борщ український').click();
  await editRow(page, '1.5', 'без сметани');
  const borshch = menuRow(page, 'Борщ український').locator('.list-cell').nth(1);
  assert.equal(await borshch.textContent(), `${borshchPrice} (1.5)`);
  assert.equal(await borshch.locator('font').getAttribute('color'), '#FF0000');
  // 4. A second dish, quantity 1.
  const dumplingsPrice = await price('Вареники з картоплею');
  await menuRow(page, 'Вареники з картоплею').click();
  await editRow(page);
  // 5. The search with Enter, and the dish it finds.
  await page.fill(`${sel('SearchText')} .field-input`, 'сал');
  await page.press(`${sel('SearchText')} .field-input`, 'Enter');
  await settled(page);
  const saladPrice = await price('Грецький салат');
  await menuRow(page, 'Грецький салат').click();
  await editRow(page);
  // 6. To the bill page by a swipe, back and forth by the title arrows.
  const body = await page.locator(`${sel('BillCarousel')} .pages-body`).first().boundingBox();
  const y = body.y + body.height / 2;
  await page.mouse.move(body.x + body.width - 20, y);
  await page.mouse.down();
  await page.mouse.move(body.x + 20, y + 5, { steps: 5 });
  await page.mouse.up();
  await settled(page);
  await billRows(page).first().waitFor({ state: 'visible' });
  await page.click(`${form('mdlSale')} .tbtn[data-btn="2"]`);
  await settled(page);
  await page.click(`${form('mdlSale')} .tbtn[data-btn="3"]`);
  await settled(page);
  assert.equal(await billRows(page).count(), 3);
  assert.equal(await amount(page), borshchPrice * 1.5 + dumplingsPrice + saladPrice);
  // 7. The dumplings: quantity 2.
  await billRows(page).filter({ hasText: 'Вареники' }).click();
  await editRow(page, '2');
  assert.equal(await amount(page), borshchPrice * 1.5 + 2 * dumplingsPrice + saladPrice);
  // 8. The salad cancelled with a reason of two lines.
  await billRows(page).filter({ hasText: 'Грецький салат' }).click();
  await page.waitForSelector(form('UnimBillrow'));
  await page.click(`${form('UnimBillrow')} ${sel('UnimBitBtn3')}`);
  await page.fill('.msgbox textarea', 'гість\nпередумав');
  await page.click('.msgbox .btn >> nth=0');
  await page.waitForSelector(sel('UnimBillrow'), { state: 'hidden' });
  await settled(page);
  assert.equal(await billRows(page).count(), 2);
  assert.equal(await amount(page), borshchPrice * 1.5 + 2 * dumplingsPrice);
  const cancelled = program.isql(
    "select d.isgo, '[' || d.xf_reason || ']' from dealership03 d join invoice03 i on i.idkey = d.idinvoice03 " +
    'join commodity c on c.idkey = d.idcommodity where i.xf_table = 104 and i.idsave = 0 and c.idkey = 1023;');
  assert.match(cancelled, /\s2\s+\[гість\r?\nпередумав\]/);
  // 9. Back on the plan, table 4 shows the bill.
  await leaveOrder(page);
  const four = page.locator(table(100, '4'));
  assert.equal(await four.locator('.btn-badge').textContent(), `${borshchPrice * 1.5 + 2 * dumplingsPrice} Олена Коваль`);
  assert.deepEqual(await four.evaluate((e) => [getComputedStyle(e).color, getComputedStyle(e).fontWeight]),
    ['rgb(255, 0, 0)', '700']);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('two waiters: a claimed table, released once left; the owner of a seat', T, async () => {
  const olena = await signedIn(OLENA);
  const andrii = await signedIn(ANDRII, PHONE, await program.newContext());
  // 1. Олена works on table 4; Андрій may not open it meanwhile.
  await openTables(olena);
  await olena.click(table(100, '4'));
  await olena.waitForSelector(form('mdlSale'));
  await openTables(andrii);
  await andrii.click(table(100, '4'));
  assert.equal(await message(andrii), CLAIMED);
  assert.equal(await andrii.locator(sel('mdlSale')).count(), 0);
  // 2. She leaves it, goes back to the main menu and opens her bills.
  await leaveOrder(olena);
  await olena.click(`${form('mdlTables')} .form-close`);
  await openBillsList(olena);
  // 3. Now Андрій opens it.
  await andrii.click(table(100, '4'));
  await andrii.waitForSelector(form('mdlSale'));
  assert.equal(await caption(andrii, 'mdlSale'), '4 ');
  await leaveOrder(andrii);
  // 4. He opens seat 4 of table 2 and orders a dish there.
  await andrii.click(table(100, '2'));
  await andrii.waitForSelector(form('mdlChiar'));
  await andrii.click(seatRow(4));
  await andrii.click(`${form('mdlChiar')} ${sel('UnimBitBtn1')}`);
  await andrii.waitForSelector(form('mdlSale'));
  await menuRow(andrii, 'Узвар').click();
  await editRow(andrii);
  // Олена's seat choice marks seat 4, and it is not hers.
  await olena.click(`${form('mdlBills')} .form-close`);
  await openTables(olena);
  await olena.click(table(100, '2'));
  await olena.waitForSelector(form('mdlChiar'));
  await settled(olena);
  assert.equal(await olena.locator(seatRow(4)).locator('font[color="#FF0000"]').textContent(), 'Місце 4');
  await olena.click(seatRow(4));
  await olena.click(`${form('mdlChiar')} ${sel('UnimBitBtn1')}`);
  assert.match(await message(olena), /^Дана функція не доступна \[.+\]$/);
  assert.equal(await olena.locator(sel('mdlSale')).count(), 0);
  await leaveOrder(andrii);
  assert.deepEqual([...olena.errors, ...andrii.errors], []);
  await olena.close();
  await andrii.close();
});

test('a double tap on a free table opens one order screen and one bill', T, async () => {
  const page = await signedIn(ANDRII);
  await openTables(page);
  await page.dblclick(table(100, '7'));
  await page.waitForSelector(form('mdlSale'));
  await settled(page);
  assert.equal(await page.locator(sel('mdlSale')).count(), 1);
  assert.equal(await page.locator('.msgbox').count(), 0);
  assert.equal(openBills(107, -1).length, 1);
  await leaveOrder(page);
  await page.close();
});

test('a table named with markup shows its name; only the seat marks are markup', T, async () => {
  const page = await signedIn(ANDRII);
  await openTables(page);
  await page.click(`${sel('Halls')} .tab:text-is("Тераса")`);
  const vip = page.locator(table(200, '<b>VIP</b>'));
  assert.equal(await vip.locator('b').count(), 0);
  await vip.click();
  await page.waitForSelector(form('mdlChiar'));
  await settled(page);
  assert.equal(await caption(page, 'mdlChiar'), '<b>VIP</b>');
  assert.equal(await page.locator(`${sel('mdlChiar')} .form-caption b`).count(), 0);
  assert.equal(await page.locator(seatRow(2)).locator('font[color="#FF0000"]').textContent(), 'Місце 2');
  await page.click(`${form('mdlChiar')} ${sel('UnimBitBtn2')}`);
  await page.click(`${form('mdlTables')} .form-close`);
  await openBillsList(page);
  const cell = page.locator(`${sel('GridBills')} .list-row:has-text("VIP") > *`).first();
  assert.equal(await cell.textContent(), '<b>VIP</b> Місце 2');
  assert.equal(await cell.locator('b').count(), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('every screen fits the phone and the tablet, upright and turned', T, async () => {
  for (const vp of VIEWS) {
    const page = await signedIn(ANDRII, vp);
    await openTables(page);
    await inView(page, `${form('mdlTables')} .form-bar`);
    await inView(page, `${sel('Halls')} .tab`);
    await tall(page, `${sel('Halls')} .tab`);
    await tall(page, `${form('mdlTables')} .form-close`);
    await page.click(table(100, '2'));
    await page.waitForSelector(form('mdlChiar'));
    await settled(page);
    await inView(page, `${form('mdlChiar')} .form-bar`);
    await inView(page, `${form('mdlChiar')} .btn`);
    await tall(page, `${form('mdlChiar')} .btn`);
    await page.click(`${form('mdlChiar')} ${sel('UnimBitBtn2')}`);
    await page.click(`${form('mdlTables')} .form-close`);
    await openBillsList(page);
    await inView(page, `${sel('GridBills')} .list-head`);
    await inView(page, `${sel('GridBills')} .list-row`);
    await tall(page, `${sel('GridBills')} .list-row`);
    await tall(page, `${form('mdlBills')} .form-close`);
    assert.deepEqual(page.errors, [], `${vp.width}x${vp.height}`);
    await page.close();
  }
});
