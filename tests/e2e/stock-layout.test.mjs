// The stock clerk's screens on the sizes a clerk holds (a phone upright and turned, a tablet
// both ways) and in two languages: from the main menu through the lists, the header dialog,
// the searches, the row editors and the price checker, every control is whole or scrolls into
// view, takes a thumb and shows all of its text.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, sel, signIn, settled } from './program.mjs';
import { layoutFaults } from './layout.mjs';

const T = { timeout: 180000 };

let program;
afterEach(async () => {
  await program?.stop();
  program = null;
});

const inForm = (form, name) => `${sel(form)} ${sel(name)}`;

async function searchReady(page, form) {
  await page.waitForFunction((f) => {
    const e = document.activeElement;
    return e && e.closest(`[data-name="${f}"]`) && e.closest('[data-name="SearchText"]') && !e.readOnly;
  }, form);
}

async function scan(page, form, code) {
  await searchReady(page, form);
  await page.keyboard.type(code);
  await page.keyboard.press('Enter');
  await settled(page);
}

async function walk({ width, height, lang }) {
  program = await startProgram({ app: 'lumex', depot: 1 });
  const page = await program.open([['_Lang', lang]], { width, height });
  await signIn(page, '4444');
  // A phone turned sideways is lower than the menu and the dialogs, which then scroll.
  const scrolls = height < 500;
  const faults = [];
  const check = async (form, what) => {
    await settled(page);
    for (const f of await layoutFaults(page, form, { scrolls })) faults.push(`${what}: ${f}`);
  };
  const open = async (button, form) => {
    await page.click(button);
    await page.waitForSelector(sel(form));
    await settled(page);
  };
  const close = async (form) => {
    await page.click(`${sel(form)} .form-close`);
    await page.waitForSelector(sel(form), { state: 'detached' });
  };
  const dismiss = async (form) => {
    await page.click(inForm(form, 'UnimBitBtn2'));
    await page.waitForSelector(sel(form), { state: 'detached' });
  };

  await check('MainmForm', 'menu');
  // Each document kind's list and new header.
  for (const button of ['InvList', 'UnimBitBtn2', 'UnimBitBtn4', 'Inv01List']) {
    await open(sel(button), 'mdlDocList');
    await check('mdlDocList', `${button} list`);
    await open(`${sel('mdlDocList')} .tbtn[data-btn="1"]`, 'frmDocList');
    await check('frmDocList', `${button} header`);
    await dismiss('frmDocList');
    if (button !== 'InvList' && button !== 'Inv01List') await close('mdlDocList');
    if (button !== 'InvList') continue;
    // An inventory's hits, a new row, the rows and an existing row, whose name holds the barcode.
    const D = 'mdlDocInside', E = 'frmDocInside';
    await open(`${sel('mdlDocList')} .list-row:has-text("ІН-6001")`, D);
    await scan(page, D, 'Молоко');
    await check(D, 'inventory hits');
    await open(`${inForm(D, 'SearchGrid')} .list-row >> nth=0`, E);
    await check(E, 'inventory new row');
    await dismiss(E);
    // The flour has the longest name.
    await scan(page, D, '4820000000031');
    await page.waitForSelector(sel(E));
    await page.click(inForm(E, 'UnimBitBtn1'));
    await page.waitForSelector(sel(E), { state: 'detached' });
    await page.click(`${sel(D)} .tbtn[data-btn="2"]`);
    await check(D, 'inventory rows');
    await open(`${inForm(D, 'DataGrid')} .list-row:has-text("Борошно")`, E);
    await check(E, 'inventory row');
    await dismiss(E);
    await close(D);
    await close('mdlDocList');
  }
  // A receipt's hits, a new row, the rows and an existing row.
  const R = 'mdlInvoice01Data', E = 'frmInv01DataEdit';
  await open(`${sel('mdlDocList')} .list-row:has-text("ПН-6004")`, R);
  await scan(page, R, 'Кава');
  await check(R, 'receipt hits');
  await open(`${inForm(R, 'SearchGrid')} .list-row >> nth=0`, E);
  await check(E, 'receipt new row');
  await dismiss(E);
  await page.click(`${sel(R)} .tbtn[data-btn="2"]`);
  await check(R, 'receipt rows');
  await open(`${inForm(R, 'DataGrid')} .list-row >> nth=0 >> .list-disc`, E);
  await check(E, 'receipt row');
  await dismiss(E);
  await close(R);
  await close('mdlDocList');
  // The price checker's hits.
  await open(sel('UnimBitBtn5'), 'mdlPriceChecker');
  await scan(page, 'mdlPriceChecker', 'Кава');
  await check('mdlPriceChecker', 'price check');
  assert.deepEqual(faults, []);
  assert.deepEqual(page.errors, []);
}

// Ukrainian has the longer texts; English shows the keys of the texts it lacks.
const cases = [
  { width: 390, height: 844, lang: '1' },
  { width: 844, height: 390, lang: '1' },
  { width: 768, height: 1024, lang: '3' },
  { width: 1024, height: 768, lang: '3' },
  { width: 844, height: 390, lang: '3' },
];
for (const c of cases) {
  test(`the stock screens at ${c.width}x${c.height} in language ${c.lang}`, T, () => walk(c));
}
