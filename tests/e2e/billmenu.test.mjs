// Browser tests of the bill menu on the real program with its own demo database, on the phone:
// cash with its change, the discount card dialog, cancelling a bill.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, sel, input, text, signIn, settled } from './program.mjs';

const T = { timeout: 90000 };
const PHONE = { width: 390, height: 844 };
// The turned phone last: the payment dialog is left from there.
const VIEWS = [PHONE, { width: 768, height: 1024 }, { width: 1024, height: 768 }, { width: 844, height: 390 }];
const ANDRII = '2222';

let program;

before(async () => {
  program = await startProgram({ extra: { Vlm_Printer1: 'Guest', Vlm_Printer2: 'Final' } });
  // Tables and bills of the tests' own: 8 for the cancel (a sent borshch and a new
  // cappuccino), 9 for cash (one sent salad, 135 to pay).
  program.isql(`
    insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (108, 100, 220, 120, '8', 1, 0);
    insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (109, 100, 220, 220, '9', 1, 0);
    ${bill(5921, 108, 145)}
    ${row(5931, 5921, 1001, 85, 1)}
    ${row(5932, 5921, 1032, 60, 0)}
    ${bill(5922, 109, 135)}
    ${row(5933, 5922, 1022, 135, 1)}`);
});

after(async () => {
  await program?.stop();
});

function bill(id, table, amount) {
  return `insert into INVOICE03 (IDKEY, IDPARENT, IDPARAM, IDCOMPANY, IDDATE, IDNO, IDCURRENCY, RATEAMOUNT, TAXNDS, TAXNDSTYPE, USERNAME, LASTCREATE, IDDEPOT, INVOICEDISCOUNT, IDCASHJORNAL, SALEAMOUNT, IDREPL, IDSAVE, AMOUNTSALE1, RATEAMOUNTAVANS1, RATEAMOUNTAVANS2, IDCLASS, XF_TABLE, XF_CHAIR, XF_PRINT1, BANKAMOUNT1, BANKAMOUNT2) values (${id}, ${id}, 0, 1, current_date, '${id}', 'UAH', 1, 0, 0, 'Андрій Мельник', current_timestamp, 1, 0, 2, ${amount}, '', 0, 0, 0, 0, 1, ${table}, -1, 0, 0, 0);`;
}

function row(id, billId, item, price, sent) {
  return `insert into DEALERSHIP03 (IDKEY, IDINVOICE03, IDCOMMODITY, IDSCHEME, COSTPRICE, SALEPRICE, IDCOLOR, QUANTITYFACTOR, QUANTITYBOX, QUANTITY, SALEPRICEEXPECT, SALEPRICEDISCOUNT, SALEPRICEDOC, QUANTITYBACK, ISGO, XF_PRINT) values (${id}, ${billId}, ${item}, 0, 0, ${price}, 1, 1, 1, 1, ${price}, 0, ${price}, 0, ${sent ? -1 : 0}, ${sent});`;
}

// One value of the program's database.
function value(sql) {
  const out = program.isql(`set list on; ${sql};`);
  const m = /^\S+\s+(.*)$/m.exec(out.trim());
  return m ? m[1].trim() : '';
}

const form = (name) => `.layer:last-child ${sel(name)}`;
const table = (caption) => `${sel('HallScr100')} .btn:has(.btn-text:text-is("${caption}"))`;
const listRows = (page, list) =>
  page.$$eval(`.layer:last-child ${sel(list)} .list-row`, (rs) => rs.map((r) => r.textContent));

// Андрій on the order screen of a table of the main hall.
async function orderScreen(caption, cookies = []) {
  const page = await program.open(cookies, PHONE);
  await signIn(page, ANDRII);
  await page.click(`${sel('MainmForm')} ${sel('UnimBitBtn1')}`);
  await page.waitForSelector(form('mdlTables'));
  await settled(page);
  await page.click(table(caption));
  await page.waitForSelector(form('mdlSale'));
  await settled(page);
  return page;
}

async function menuItem(page, name, front) {
  await page.click(`${sel('mdlSale')} .tbtn[data-btn="1"]`);
  await page.click(`${sel(name)}`);
  if (front) await page.waitForSelector(form(front));
  await settled(page);
}

const fieldValue = (page, name) => page.inputValue(`.layer:last-child ${input(name)}`);

test('cash: the change shows as the paid amount is typed and is stored with it', T, async () => {
  const page = await orderScreen('9');
  await menuItem(page, 'UnimMenuItem2', 'BillPayment');
  assert.equal(await text(page, `${sel('BillPayment')} ${sel('UnimLabel1')}`), 'Готівка');
  await page.fill(`${sel('BillPayment')} ${input('UnimDBNumberEdit1')}`, '200');
  await page.waitForFunction((s) => document.querySelector(s)?.value.startsWith('65'),
    `${sel('UnimDBNumberEdit2')} .field-input`);
  await page.click(`${sel('BillPayment')} ${sel('UnimBitBtn3')}`);
  await page.waitForSelector(form('mdlSale'));
  await settled(page);
  assert.equal(value('select amountpay || \'|\' || amountback || \'|\' || idparam as v from invoice03 where idkey = 5922'),
    '200.000|65.000|0');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('payment: the amounts line up and save and cancel come within reach at every size', T, async () => {
  for (const [cookies, labels] of [
    [[], ['Разом', 'Сума оплати', 'Решта']],
    [[['_lang', '3']], ['Total', 'Payment amount', 'Change']],
  ]) {
    const page = await orderScreen('9', cookies);
    await menuItem(page, 'UnimMenuItem2', 'BillPayment');
    for (const vp of VIEWS) {
      await page.setViewportSize(vp);
      const at = `${labels[0]} ${vp.width}x${vp.height}`;
      const amounts = await page.$$eval(`${sel('BillPayment')} .field`, (fs) => fs.map((f) => {
        const l = f.querySelector('.field-label');
        return [l.textContent, l.scrollWidth <= l.clientWidth, f.querySelector('.field-input').getBoundingClientRect().left];
      }));
      assert.deepEqual(amounts.map((a) => a[0]), labels, at);
      assert.ok(amounts.every((a) => a[1]), `${at}: a label is cut`);
      assert.ok(amounts.every((a) => Math.abs(a[2] - amounts[0][2]) < 1), `${at}: inputs start at ${amounts.map((a) => a[2])}`);
      // A finger's scroll over the dialog brings its last buttons into the screen.
      await page.mouse.move(vp.width / 2, vp.height / 2);
      await page.mouse.wheel(0, 1000);
      await page.waitForTimeout(200);
      for (const b of ['UnimBitBtn3', 'UnimBitBtn4']) {
        const r = await page.locator(`${sel('BillPayment')} ${sel(b)}`).boundingBox();
        assert.ok(r.y >= 0 && r.y + r.height <= vp.height && r.height >= 50, `${at}: ${b} at ${JSON.stringify(r)}`);
      }
    }
    await page.click(`${sel('BillPayment')} ${sel('UnimBitBtn4')}`);
    await page.waitForSelector(form('mdlSale'));
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('discount card: found by number, holder or phone, put on the bill with a tap', T, async () => {
  const page = await orderScreen('1');
  await menuItem(page, 'UnimMenuItem3', 'BillDiscount');
  const search = async (t) => {
    await page.fill(`${sel('BillDiscount')} ${input('SearchText')}`, t);
    await page.press(`${sel('BillDiscount')} ${input('SearchText')}`, 'Enter');
    await settled(page);
  };
  await search('1001');
  assert.deepEqual(await listRows(page, 'UnimDBGrid1'), ['Марія Петренко']);
  assert.equal(await fieldValue(page, 'SearchText'), '');
  await page.click(`${sel('UnimDBGrid1')} .list-row >> nth=0`);
  await settled(page);
  // The holder and the card's discount show at once, before anything is saved.
  assert.equal(await fieldValue(page, 'UnimDBEdit1'), 'Марія Петренко');
  assert.equal(value('select coalesce(iddiscountcard, 0) as v from invoice03 where idkey = 5001'), '0');
  await page.click(`${sel('BillDiscount')} ${sel('UnimBitBtn1')}`);
  await page.waitForSelector(form('mdlSale'));
  await settled(page);
  // Card 1001's kind gives 7 % on a bill of 230; the cappuccino has its own 20 %.
  assert.equal(value('select iddiscountcard || \'|\' || saleamount as v from invoice03 where idkey = 5001'), '601|218.000');
  assert.equal(await page.inputValue(`${sel('TltFld')} .field-input`), '218.00');

  // Shown again: the search input is empty and the list keeps the last search.
  await menuItem(page, 'UnimMenuItem3', 'BillDiscount');
  assert.equal(await fieldValue(page, 'SearchText'), '');
  assert.deepEqual(await listRows(page, 'UnimDBGrid1'), ['Марія Петренко']);
  await search('Сидор');
  assert.deepEqual(await listRows(page, 'UnimDBGrid1'), ['Іван Сидоренко']);
  await search('9876');
  assert.deepEqual(await listRows(page, 'UnimDBGrid1'), ['Оксана Лисенко']);
  await page.click(`${sel('UnimDBGrid1')} .list-row >> nth=0`);
  await settled(page);
  assert.equal(await fieldValue(page, 'UnimDBEdit1'), 'Оксана Лисенко');
  // Cancel after a tap keeps the card the bill had.
  await page.click(`${sel('BillDiscount')} ${sel('UnimBitBtn2')}`);
  await page.waitForSelector(form('mdlSale'));
  await settled(page);
  assert.equal(value('select iddiscountcard as v from invoice03 where idkey = 5001'), '601');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('cancel bill: No keeps it, Yes cancels it, tells the kitchen and frees the table', T, async () => {
  const page = await orderScreen('8');
  const answer = async (btn) => {
    await menuItem(page, 'UnimMenuItem6');
    await page.waitForSelector('.msgbox .msg-text');
    assert.equal(await text(page, '.msgbox .msg-text'), 'Скасувати чек? Ви впевнені?');
    await page.click(`.msgbox .btn[data-btn="${btn}"]`);
    await settled(page);
  };
  await answer(7);
  assert.equal(value('select idsave as v from invoice03 where idkey = 5921'), '0');
  assert.deepEqual(program.jobs(), []);
  assert.ok(await page.isVisible(form('mdlSale')));

  await answer(6);
  await page.waitForSelector(form('mdlTables'));
  await settled(page);
  assert.equal(value('select idsave as v from invoice03 where idkey = 5921'), '2');
  // Only the borshch had been sent: one cancellation ticket, to the kitchen.
  assert.deepEqual(program.jobs().map((j) => j.replace(/-\d+\.pdf$/, '')), ['Kitchen']);
  assert.equal(await page.locator(`${table('8')} .btn-badge`).isVisible(), false);
  assert.deepEqual(page.errors, []);
  await page.close();
});
