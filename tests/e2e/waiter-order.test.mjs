// Browser tests of the order screen: adding dishes at once, the layouts on a tablet and a
// phone, the bill menu, collapsed menu groups, comments that hold markup, and a dish tap after
// the database connection was lost.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, sel, signIn, settled, message, openTable } from './program.mjs';

const T = { timeout: 90000 };
const phone = { width: 390, height: 844 };

let program;

// Each test orders on a table of its own (11 to 18, one place each), so that a test that
// fails while it holds its bill leaves the others free.
const TABLES = { atOnce: 111, tablet: 112, phone: 113, groups: 114, markup: 115, doubleTap: 116, turned: 117, editor: 118, cut: 119 };
// A table's name is its number, but for one whose caption is long.
const tableName = (id) => (id === TABLES.turned ? 'Тераса 17 біля вікна' : `${id - 100}`);

before(async () => {
  program = await startProgram();
  program.isql(Object.values(TABLES).map((id, i) =>
    `insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, IDACTIVE) values (${id}, 100, ${220 + 100 * Math.floor(i / 3)}, ${20 + 100 * (i % 3)}, '${tableName(id)}', 1, 0);`).join('\n'));
});

after(async () => {
  await program?.stop();
});

// Signs Олена in, opens the table on the order screen and runs `body` there; then leaves the
// order screen, which frees the bill. The page is closed however the body ends.
async function onOrderScreen(id, viewport, extra, body) {
  program.settings({ extra });
  const page = await program.open([], viewport);
  try {
    await signIn(page, '5551234');
    await openTable(page, tableName(id));
    await body(page);
    // Leaving leads back to the rebuilt hall plan.
    await page.click(`${sel('mdlSale')} .form-close`);
    await page.waitForSelector(`${sel('mdlTables')}:visible`);
    await settled(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
}

// A control of the row editor.
const ed = (name) => `${sel('UnimBillrow')} ${sel(name)}`;
const menuRows = (page) => page.locator(`${sel('mGrid')} .list-row`);
const billRows = (page) => page.locator(`${sel('bGrid')} .list-row`);
const menuRow = (page, name) => menuRows(page).filter({ hasText: name }).first();

// A control measured as soon as it is on screen: a list's rows may come a moment after its form.
async function box(page, s) {
  await page.locator(s).first().waitFor({ state: 'visible', timeout: 10000 }).catch(() => {});
  const b = await page.locator(s).first().boundingBox();
  assert.ok(b, `${s} is laid out`);
  return b;
}

test('taps add rows at once and the menu row shows the quantity', T, async () => {
  await onOrderScreen(TABLES.atOnce, phone, { ShowDialog: 0 }, async (page) => {
    await menuRow(page, 'Борщ український').click();
    await settled(page);
    await menuRow(page, 'Борщ український').click();
    await settled(page);
    assert.equal(await page.locator(`${sel('UnimBillrow')}:visible`).count(), 0);
    const cell = menuRow(page, 'Борщ український').locator('.list-cell').nth(1);
    assert.match(await cell.textContent(), /\(2\)/);
    assert.equal(await cell.locator('font').count(), 1, 'the dish on the bill is marked');
    await page.click(`${sel('mdlSale')} .tbtn[data-btn="3"]`);
    await settled(page);
    assert.equal(await billRows(page).count(), 2);
    const rows = program.isql(
      "select count(*) from dealership03 d join invoice03 i on i.idkey = d.idinvoice03 " +
      `where i.xf_table = ${TABLES.atOnce} and i.idsave = 0 and d.xf_print = 0;`);
    assert.match(rows, /\b2\b/);
  });
});

test('a tablet puts the group tree beside the list in landscape and above it in portrait', T, async () => {
  await onOrderScreen(TABLES.tablet, { width: 1024, height: 768 }, { OldMenuStyle: 1 }, async (page) => {
    const landscape = await box(page, sel('mgroup'));
    const list = await box(page, sel('mGrid'));
    // 40 % of the form, less the margins the tree keeps.
    assert.ok(Math.abs(landscape.width - 410) <= 8, `tree width ${landscape.width}`);
    assert.ok(list.x >= landscape.x + landscape.width - 1, 'the list stands right of the tree');
    assert.ok(await page.locator(`${sel('mGrid')} .list-head`).isVisible(), 'titles shown');

    await page.setViewportSize({ width: 768, height: 1024 });
    await page.waitForFunction(() => {
      const t = document.querySelector('[data-name="mgroup"]').getBoundingClientRect();
      const l = document.querySelector('[data-name="mGrid"]').getBoundingClientRect();
      return l.top >= t.bottom - 1;
    });
    const portrait = await box(page, sel('mgroup'));
    assert.ok(Math.abs(portrait.height - 410) <= 8, `tree height ${portrait.height}`);
    assert.ok(!(await page.locator(`${sel('mGrid')} .list-head`).isVisible()), 'no titles');
    await page.screenshot({ path: `${process.env.SHOTS ?? '/tmp'}/order-tablet-portrait.png` });
  });
});

test('on a phone rows are 50 px, the editor fits and the bill menu slides up', T, async () => {
  await onOrderScreen(TABLES.phone, phone, {}, async (page) => {
    const first = await box(page, `${sel('mGrid')} .list-row`);
    assert.ok(first.height >= 50, `menu row ${first.height}`);

    await menuRow(page, 'Борщ український').click();
    await page.waitForSelector(`${sel('UnimBillrow')}:visible`);
    for (const b of ['UnimBitBtn1', 'UnimBitBtn2']) {
      const r = await box(page, ed(b));
      assert.ok(r.y + r.height <= phone.height && r.x >= 0 && r.x + r.width <= phone.width, b);
      assert.ok(r.height >= 50, `${b} height ${r.height}`);
    }
    await page.screenshot({ path: `${process.env.SHOTS ?? '/tmp'}/order-phone-editor.png` });
    await page.click(ed('UnimBitBtn1'));
    await page.waitForSelector(`${sel('UnimBillrow')}`, { state: 'hidden' });

    await page.click(`${sel('mdlSale')} .tbtn[data-btn="3"]`);
    await settled(page);
    const row = await box(page, `${sel('bGrid')} .list-row`);
    assert.ok(row.height >= 50, `bill row ${row.height}`);
    // The existing unsent row opens with its delete button.
    await billRows(page).first().click();
    await page.waitForSelector(`${sel('UnimBillrow')}:visible`);
    for (const b of ['UnimBitBtn3', 'UnimBitBtn1', 'UnimBitBtn2']) {
      const r = await box(page, ed(b));
      assert.ok(r.y + r.height <= phone.height && r.x + r.width <= phone.width, b);
    }
    await page.click(ed('UnimBitBtn2'));
    await page.waitForSelector(`${sel('UnimBillrow')}`, { state: 'hidden' });

    await page.click(`${sel('mdlSale')} .tbtn[data-btn="1"]`);
    const sheet = page.locator(`${sel('Billmenu')} .menu-sheet`);
    await sheet.waitFor({ state: 'visible' });
    const s = await sheet.boundingBox();
    assert.ok(Math.abs(s.y + s.height - phone.height) <= 1, 'the sheet stands on the bottom edge');
    const items = page.locator(`${sel('Billmenu')} .menu-item:visible`);
    assert.equal(await items.count(), 5);
    assert.equal(await page.locator(`${sel('Billmenu')} .menu-item:visible img.menu-icon:visible`).count(), 5);
    await page.screenshot({ path: `${process.env.SHOTS ?? '/tmp'}/order-phone-billmenu.png` });
    // A tap on the bill list only closes the menu.
    await page.locator(`${sel('Billmenu')} .shade`).click({ position: { x: 200, y: 100 } });
    await sheet.waitFor({ state: 'hidden' });
    assert.equal(await page.locator(`${sel('UnimBillrow')}:visible`).count(), 0);
  });
});

test('turned, the dish list takes the foot strip down to the page dots; upright the strip stays; the caption is whole', T, async () => {
  await onOrderScreen(TABLES.turned, phone, {}, async (page) => {
    for (const vp of [{ width: 844, height: 390 }, phone, { width: 1024, height: 768 }, { width: 768, height: 1024 }]) {
      const turned = vp.width > vp.height;
      await page.setViewportSize(vp);
      await page.waitForSelector(sel('MenuDiv'), { state: turned ? 'hidden' : 'visible' });
      await settled(page);
      const list = await box(page, sel('mGrid'));
      const dots = await box(page, `${sel('BillCarousel')} .dots`);
      const at = `${vp.width}x${vp.height}`;
      if (turned) assert.ok(dots.y - (list.y + list.height) <= 8, `${at}: list ends at ${list.y + list.height}, dots at ${dots.y}`);
      else assert.equal((await box(page, sel('MenuDiv'))).height, 44, at);
      // On a phone the table's name takes a line of its own above the title buttons.
      assert.deepEqual(await page.$eval(`${sel('mdlSale')} .form-caption`, (e) => [e.textContent, e.scrollHeight <= e.clientHeight]),
        ['Тераса 17 біля вікна ', true], at);
      // The waiter's targets on this screen: title buttons, the group selector, the search.
      const targets = [`${sel('mdlSale')} .form-bar button`, `${sel('mDepots')} .field-input`, `${sel('SearchText')} .field-input`];
      for (const t of targets) {
        for (const h of await page.$$eval(t, (es) => es.map((e) => e.getBoundingClientRect().height))) {
          assert.ok(h >= 50, `${at}: ${t} ${h} px high`);
        }
      }
    }
  });
});

test('the row editor shows a dish\'s whole name, its inputs in one column, upright and turned', T, async () => {
  await onOrderScreen(TABLES.editor, phone, {}, async (page) => {
    await menuRow(page, 'Вареники з картоплею').click();
    await page.waitForSelector(`${sel('UnimBillrow')}:visible`);
    for (const vp of [phone, { width: 844, height: 390 }, { width: 740, height: 360 }, { width: 768, height: 1024 }, { width: 1024, height: 768 }]) {
      await page.setViewportSize(vp);
      // Upright the labels stand above the inputs.
      await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n,
        [`${sel('UnimBillrow')} .field.label-top`, vp.width < vp.height ? 3 : 0]);
      const at = `${vp.width}x${vp.height}`;
      const inputs = await page.$$eval(['UnimDBEdit2', 'UnimDBNumberEdit1', 'UnimDBNumberEdit2'].map((n) => `${ed(n)} .field-input`).join(', '),
        (es) => es.map((e) => [e.value, e.scrollWidth <= e.clientWidth, e.getBoundingClientRect().left]));
      assert.equal(inputs[0][0], 'Вареники з картоплею та грибами', at);
      assert.ok(inputs.every((i) => i[1]), `${at}: an input's text is cut`);
      assert.ok(inputs.every((i) => Math.abs(i[2] - inputs[0][2]) < 1), `${at}: inputs start at ${inputs.map((i) => i[2])}`);
      for (const b of ['UnimBitBtn1', 'UnimBitBtn2']) {
        const r = await box(page, ed(b));
        assert.ok(r.y + r.height <= vp.height && r.x + r.width <= vp.width && r.height >= 50, `${at}: ${b} ${JSON.stringify(r)}`);
      }
      // A finger's scroll over the inputs brings the whole comment above the buttons.
      const set = await box(page, ed('UnimFieldSet1'));
      await page.mouse.move(set.x + set.width / 2, set.y + set.height / 2);
      await page.mouse.wheel(0, 500);
      await page.waitForTimeout(200);
      const memo = await box(page, `${ed('UnimDBMemo1')} .field-input`);
      const buttons = await box(page, ed('UnimContainerPanel1'));
      assert.ok(memo.height >= 80 && memo.y >= set.y && memo.y + memo.height <= buttons.y, `${at}: comment ${JSON.stringify(memo)} above ${buttons.y}`);
    }
    await page.click(ed('UnimBitBtn2'));
    await page.waitForSelector(`${sel('UnimBillrow')}`, { state: 'hidden' });
  });
});

test('the refresh button collapses every group and they stay collapsed after a dish tap', T, async () => {
  await onOrderScreen(TABLES.groups, phone, { ShowDialog: 0 }, async (page) => {
    const groups = page.locator(`${sel('mGrid')} .list-grp`);
    assert.ok((await groups.count()) > 1);
    await page.click(`${sel('mdlSale')} .tbtn[data-btn="4"]`);
    await page.waitForFunction(() =>
      [...document.querySelectorAll('[data-name="mGrid"] .list-grp')].every((g) => g.classList.contains('collapsed')));
    // Open one group, tap a dish in it: the others stay collapsed.
    await page.locator(`${sel('mGrid')} .list-group`).first().click();
    await menuRow(page, 'Борщ український').click();
    await settled(page);
    const collapsed = await page.$$eval(`${sel('mGrid')} .list-grp`,
      (gs) => gs.map((g) => g.classList.contains('collapsed')));
    assert.equal(collapsed[0], false);
    assert.ok(collapsed.slice(1).every(Boolean), JSON.stringify(collapsed));
  });
});

test('a comment holding markup shows as written', T, async () => {
  await onOrderScreen(TABLES.markup, phone, {}, async (page) => {
    await menuRow(page, 'Борщ український').click();
    await page.waitForSelector(`${sel('UnimBillrow')}:visible`);
    const evil = '<img src=x onerror="window.__hit=1">';
    await page.fill(`${ed('UnimDBMemo1')} textarea`, evil);
    await page.click(ed('UnimBitBtn1'));
    await page.waitForSelector(`${sel('UnimBillrow')}`, { state: 'hidden' });
    await page.click(`${sel('mdlSale')} .tbtn[data-btn="3"]`);
    await settled(page);
    await billRows(page).first().click();
    await page.waitForSelector(`${sel('UnimBillrow')}:visible`);
    assert.equal(await page.inputValue(`${ed('UnimDBMemo1')} textarea`), evil);
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    await page.click(ed('UnimBitBtn2'));
    await page.waitForSelector(`${sel('UnimBillrow')}`, { state: 'hidden' });
  });
});

test('a double tap on a dish opens one editor and saves one row', T, async () => {
  await onOrderScreen(TABLES.doubleTap, phone, {}, async (page) => {
    await menuRow(page, 'Деруни').dblclick();
    await page.waitForSelector(`${sel('UnimBillrow')}:visible`);
    await settled(page);
    assert.equal(await page.locator(`${sel('UnimBillrow')}:visible`).count(), 1);
    await page.click(ed('UnimBitBtn1'));
    await page.waitForSelector(`${sel('UnimBillrow')}`, { state: 'hidden' });
    await settled(page);
    assert.equal(await page.locator(`${sel('UnimBillrow')}:visible`).count(), 0, 'no second editor');
    assert.match(await menuRow(page, 'Деруни').locator('.list-cell').nth(1).textContent(), /\(1\)/);
    const rows = program.isql(
      "select count(*) from dealership03 d join invoice03 i on i.idkey = d.idinvoice03 " +
      `where i.xf_table = ${TABLES.doubleTap} and i.idsave = 0;`);
    assert.match(rows, /^\s*1\s*$/m);
  });
});

test('the dish tap after the database connection was cut stores its dish once', T, async () => {
  await onOrderScreen(TABLES.cut, phone, { ShowDialog: 0 }, async (page) => {
    await menuRow(page, 'Борщ український').click();
    await settled(page);
    const tapped = performance.now();
    // Every attachment but isql's own ends, as a server restart ends the program's.
    program.isql('delete from mon$attachments where mon$attachment_id <> current_connection;');
    assert.match(program.isql('select count(*) from mon$attachments where mon$attachment_id <> current_connection;'), /\b0\b/);
    // A restart takes longer than a moment: the waiter's next tap comes after a pause, and is
    // probed (taps hard on the heels of the last answer are not: at most five probes a second).
    await page.waitForTimeout(Math.max(0, 300 - (performance.now() - tapped)));
    await menuRow(page, 'Шашлик зі свинини').click();
    await settled(page);
    if (await page.locator('.msgbox').count()) assert.fail(`message: ${await message(page)}`);
    const dishes = program.isql(
      'select c.text from dealership03 d join invoice03 i on i.idkey = d.idinvoice03 ' +
      `join commodity c on c.idkey = d.idcommodity where i.xf_table = ${TABLES.cut} and i.idsave = 0 order by d.idkey;`);
    assert.deepEqual(dishes.split('\n').map((l) => l.trim()).filter((l) => l && !/^[=-]+$/.test(l) && l !== 'TEXT'),
      ['Борщ український з пампушками', 'Шашлик зі свинини']);
    await page.click(`${sel('mdlSale')} .tbtn[data-btn="3"]`);
    await settled(page);
    assert.equal(await billRows(page).count(), 2);
  });
});
