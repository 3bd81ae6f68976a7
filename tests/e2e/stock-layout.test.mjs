// The stock clerk's screens on the sizes a clerk holds (a phone upright and turned, a tablet
// both ways) and in three languages: from the main menu through the lists, the header dialog,
// the searches, the row editors and the price checker, every control is whole or scrolls into
// view, takes a thumb and shows all of its text, the menu's buttons and the dialogs' Save and
// Cancel show without scrolling, and an English or Hungarian clerk reads no raw key.
import { test, afterEach } from 'node:test';
import { startProgram, sel, inForm, signIn, settled, scan } from './program.mjs';
import { layoutWalk } from './layout.mjs';

const T = { timeout: 180000 };

let program;
afterEach(async () => {
  await program?.stop();
  program = null;
});


const contents = {
  // The flour has the longest name; an inventory row's name in the editor carries its barcode.
  InvList: { doc: 'ІН-6001', form: 'mdlDocInside', editor: 'frmDocInside', hits: 'Молоко',
    add: '4820000000031', row: '.list-row:has-text("Борошно")' },
  Inv01List: { doc: 'ПН-6004', form: 'mdlInvoice01Data', editor: 'frmInv01DataEdit', hits: 'Кава',
    row: '.list-row >> nth=0 >> .list-disc' },
};

async function walk({ width, height, lang }) {
  program = await startProgram({ app: 'lumex', depot: 1 });
  const page = await program.open([['_Lang', lang]], { width, height });
  await signIn(page, '4444');
  // A phone turned sideways is lower than the menu and the dialogs, which then scroll.
  const { check, done } = layoutWalk(page, { lang });
  const actions = { still: ['UnimBitBtn1', 'UnimBitBtn2'] };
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

  await check('MainmForm', 'menu', { still: ['InvList', 'Inv01List', 'UnimBitBtn2', 'UnimBitBtn4', 'UnimBitBtn5'] });
  // Each document kind's list and new header, and the contents of an inventory and a receipt:
  // hits, a new row, the rows and an existing row.
  for (const button of ['InvList', 'UnimBitBtn2', 'UnimBitBtn4', 'Inv01List']) {
    await open(sel(button), 'mdlDocList');
    await check('mdlDocList', `${button} list`);
    await open(`${sel('mdlDocList')} .tbtn[data-btn="1"]`, 'frmDocList');
    await check('frmDocList', `${button} header`, actions);
    await dismiss('frmDocList');
    const c = contents[button];
    if (c) {
      const { form, editor } = c;
      await open(`${sel('mdlDocList')} .list-row:has-text("${c.doc}")`, form);
      await scan(page, form, c.hits);
      await check(form, `${button} hits`);
      await open(`${inForm(form, 'SearchGrid')} .list-row >> nth=0`, editor);
      await check(editor, `${button} new row`, actions);
      await dismiss(editor);
      if (c.add) {
        await scan(page, form, c.add);
        await page.waitForSelector(sel(editor));
        await page.click(inForm(editor, 'UnimBitBtn1'));
        await page.waitForSelector(sel(editor), { state: 'detached' });
      }
      await page.click(`${sel(form)} .tbtn[data-btn="2"]`);
      await check(form, `${button} rows`);
      await open(`${inForm(form, 'DataGrid')} ${c.row}`, editor);
      await check(editor, `${button} row`, actions);
      await dismiss(editor);
      await close(form);
    }
    await close('mdlDocList');
  }
  // The price checker's hits.
  await open(sel('UnimBitBtn5'), 'mdlPriceChecker');
  await scan(page, 'mdlPriceChecker', 'Кава');
  await check('mdlPriceChecker', 'price check');
  done();
}

// Ukrainian has the longer texts; English and Hungarian are checked for raw keys.
const cases = [
  { width: 390, height: 844, lang: '1' },
  { width: 844, height: 390, lang: '1' },
  { width: 768, height: 1024, lang: '3' },
  { width: 1024, height: 768, lang: '3' },
  { width: 844, height: 390, lang: '3' },
  { width: 844, height: 390, lang: '2' },
];
for (const c of cases) {
  test(`the stock screens at ${c.width}x${c.height} in language ${c.lang}`, T, () => walk(c));
}
