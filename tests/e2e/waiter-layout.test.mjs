// The waiter's screens on the sizes a waiter holds (a cheap phone, a phone upright and turned, a
// tablet both ways) and in two languages: along the road of a bill, from the hall plan through
// the seat choice, the order screen, the row editor with its cancel reason, the discount and
// payment dialogs, the bill's cancel question and the terminal screen to the open bills, every
// control is whole or scrolls into view, takes a thumb and shows all of its text; the dish list
// shows three whole rows, the payment's Save and Cancel show without scrolling, and an English
// or Hungarian waiter reads no raw key.
import { test, afterEach } from 'node:test';
import { startProgram, sel, inForm, signIn, settled } from './program.mjs';
import { layoutWalk } from './layout.mjs';

const T = { timeout: 180000 };

let program;
afterEach(async () => {
  await program?.stop();
  program = null;
});

const table = (caption) => `${sel('HallScr100')} .btn:has(.btn-text:text-is("${caption}"))`;

async function walk({ width, height, lang }) {
  // A colour list without a terminal address: the bill menu opens the payment dialog, whose
  // card button opens the terminal screen.
  program = await startProgram({ extra: { POSTerminalColor1: 1 } });
  const page = await program.open([['_Lang', lang]], { width, height });
  // Andrii may cancel a bill: the walk meets its question.
  await signIn(page, '2222');
  const walk = layoutWalk(page, { lang });
  const { check, done } = walk;
  // A tap that opens a form, or closes one down to it: either way the form ends up on top.
  const open = async (button, form) => {
    await page.click(button);
    await page.waitForSelector(`.layer:last-child ${sel(form)}`);
    await settled(page);
  };
  const leave = open;
  const billMenu = (item, form) =>
    page.click(`${sel('mdlSale')} .tbtn[data-btn="1"]`).then(() => open(sel(item), form));

  await open(inForm('MainmForm', 'UnimBitBtn1'), 'mdlTables');
  await check('mdlTables', 'hall plan');
  await open(table('2'), 'mdlChiar');
  await check('mdlChiar', 'seats');
  await leave(inForm('mdlChiar', 'UnimBitBtn2'), 'mdlTables');
  await open(table('1'), 'mdlSale');
  await check('mdlSale', 'menu', { rows: { mGrid: 3 } });
  await open(`${sel('mGrid')} .list-row:has-text("Вареники")`, 'UnimBillrow');
  await check('UnimBillrow', 'new row');
  await leave(inForm('UnimBillrow', 'UnimBitBtn1'), 'mdlSale');
  await page.click(`${sel('mdlSale')} .tbtn[data-btn="3"]`);
  await check('mdlSale', 'bill');
  // The row's cancel asks for a reason; the waiter thinks better of it.
  await open(`${sel('bGrid')} .list-row:has-text("Вареники")`, 'UnimBillrow');
  await page.click(inForm('UnimBillrow', 'UnimBitBtn3'));
  await walk.checkBox('cancel reason');
  await page.click('.msg-layer:last-child .msgbox .btn:last-child');
  await leave(inForm('UnimBillrow', 'UnimBitBtn2'), 'mdlSale');
  // The bill's cancel asks first; No keeps it.
  await page.click(`${sel('mdlSale')} .tbtn[data-btn="1"]`);
  await page.click(sel('UnimMenuItem6'));
  await walk.checkBox('cancel bill');
  await page.click('.msg-layer:last-child .msgbox .btn:last-child');
  await settled(page);
  await billMenu('UnimMenuItem3', 'BillDiscount');
  await page.fill(`${inForm('BillDiscount', 'SearchText')} .field-input`, 'енко');
  await page.press(`${inForm('BillDiscount', 'SearchText')} .field-input`, 'Enter');
  await check('BillDiscount', 'discount');
  await leave(inForm('BillDiscount', 'UnimBitBtn2'), 'mdlSale');
  await billMenu('UnimMenuItem2', 'BillPayment');
  await check('BillPayment', 'payment', { still: ['UnimBitBtn3', 'UnimBitBtn4'] });
  await open(inForm('BillPayment', 'UnimBitBtn2'), 'frmPrivat');
  await check('frmPrivat', 'terminal');
  await leave(inForm('frmPrivat', 'UnimBitBtn4'), 'BillPayment');
  await leave(inForm('BillPayment', 'UnimBitBtn4'), 'mdlSale');
  await leave(`${sel('mdlSale')} .form-close`, 'mdlTables');
  await leave(`${sel('mdlTables')} .form-close`, 'MainmForm');
  await open(inForm('MainmForm', 'UnimBitBtn3'), 'mdlBills');
  await check('mdlBills', 'open bills');
  done();
}

// English has the longer payment labels; a 360-px phone the least room for a title bar;
// English and Hungarian are checked for raw keys.
const cases = [
  { width: 360, height: 740, lang: '1' },
  { width: 390, height: 844, lang: '1' },
  { width: 844, height: 390, lang: '1' },
  { width: 768, height: 1024, lang: '1' },
  { width: 1024, height: 768, lang: '1' },
  { width: 390, height: 844, lang: '3' },
  { width: 844, height: 390, lang: '3' },
  { width: 844, height: 390, lang: '2' },
];
for (const c of cases) {
  test(`the waiter's screens at ${c.width}x${c.height} in language ${c.lang}`, T, () => walk(c));
}
