// A clerk's scanner that stalls, judged from outside: the real program on a fresh demo database,
// chromium at phone size (390 x 844), the stock panels with the row editor on. Each run is a new
// inventory; the scanner types 5 ms a key and holds one key back as the variant says; the
// clerk types each editor's count and Enter. A run is right when every known code got its
// editor in order, every unknown one was reported, the rows stored hold exactly the counts the
// clerk typed, and no message showed the engine's text. Run on purpose, never by ctest:
//   WEB_TESTPAGE=build/test/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/scan_stalls.mjs [runs per variant]
import { startProgram, sel, inForm, input, signIn, settled, searchReady } from '../e2e/program.mjs';

const RUNS = Number(process.argv[2] || 3);
const WATER = ['4820000000086', 'Вода мінеральна 1,5 л'];
const SUGAR = ['4820000000017', 'Цукор білий 1 кг'];
const FLOUR = ['4820000000031', 'Борошно пшеничне вищого ґатунку 2 кг'];
const CREAM = ['4820000000062', 'Сметана 20% 350 г'];
const UNKNOWN = ['4820000009999', null];

// Each variant: where the codes go (the search text, the count of the water's open editor, or
// nothing focused on the rows page), the codes, and the stall of each (ms after a character).
const variants = [];
for (const [after, pause] of [[3, 300], [1, 300], [10, 300], [3, 100], [3, 600], [3, 900], [3, 1300]])
  variants.push({ name: `one code stalled ${pause} ms after character ${after}, into the open editor`,
    // Past the allowance the code's tail is searched alone: reported, never the count.
    into: 'editor', codes: [pause > 1000 ? [SUGAR[0], null] : SUGAR], stalls: [[after, pause]] });
for (const into of ['search', 'editor'])
  variants.push({ name: `three codes, the middle stalled 300 ms after character 3, into the ${into}`,
    into, codes: [SUGAR, FLOUR, CREAM], stalls: [null, [3, 300], null] });
variants.push({ name: 'three codes, the middle unknown and stalled 300 ms, into the search',
  into: 'search', codes: [SUGAR, UNKNOWN, FLOUR], stalls: [null, [3, 300], null] });
variants.push({ name: 'one code with no input focused, on the rows page after an editor closed',
  into: 'nothing', codes: [SUGAR], stalls: [null] });

const program = await startProgram({ app: 'lumex', depot: 1, extra: { ShowDialog: 1 } });
const results = [];
try {
  const page = await program.open([], { width: 390, height: 844 });
  page.setDefaultTimeout(15000);
  await signIn(page, '4444');
  for (const v of variants) {
    const tally = { right: 0, runs: 0, lost: 0, wrongCounts: 0, engineTexts: 0, notFound: 0, stored: '' };
    for (let r = 0; r < RUNS; r++) {
      let out;
      try {
        out = await run(page, v, r);
      } catch (e) {
        // Stuck (a dialog that does not close): counted as lost, and a fresh page goes on.
        console.log(`    run ${r + 1} stuck: ${e.message.split('\n')[0]}`);
        out = { right: false, lost: v.codes.length, wrongCounts: 0, engineTexts: 0, notFound: 0, stored: ['(stuck)'] };
        await page.goto(program.base);
        await page.waitForSelector(`${sel('BLogin')} .btn-text:not(:text-is("enter"))`);
        await signIn(page, '4444');
      }
      tally.runs++;
      if (out.right) tally.right++;
      tally.lost += out.lost;
      tally.wrongCounts += out.wrongCounts;
      tally.engineTexts += out.engineTexts;
      tally.notFound += out.notFound;
      tally.stored = out.stored.join('; ');
    }
    results.push({ variant: v.name, ...tally });
    console.log(`${tally.right}/${tally.runs} right  lost ${tally.lost}  counts nobody typed ${tally.wrongCounts}  ` +
      `engine texts ${tally.engineTexts}  reported not found ${tally.notFound}  — ${v.name}\n    last run stored: ${tally.stored}`);
  }
  await page.close();
} finally {
  await program.stop();
}
const all = results.reduce((a, r) => ({ right: a.right + r.right, runs: a.runs + r.runs }), { right: 0, runs: 0 });
console.log(`${all.right} of ${all.runs} runs right over ${results.length} variants`);

async function typeCode(page, code, stall) {
  const [after, pause] = stall || [code.length, 0];
  await page.keyboard.type(code.slice(0, after), { delay: 5 });
  if (pause) await page.waitForTimeout(pause);
  await page.keyboard.type(code.slice(after), { delay: 5 });
  await page.keyboard.press('Enter');
}

// The editor's turn for the item: shown with its count focused, the page quiet; the clerk's
// count and Enter, as they see it (a count left unselected takes the digits after its text).
async function turn(page, name, count) {
  const shown = () => page.waitForFunction((n) => {
    const t = document.querySelector('[data-name="frmDocInside"] [data-name="FldSet_0_text"] .field-input');
    return t?.value.includes(n) && document.activeElement?.closest('[data-name="FldSet_0_quantity"]');
  }, name, { timeout: 8000 }).then(() => true, () => false);
  if (!(await shown())) return false;
  await settled(page);
  if (!(await shown())) return false;
  await page.keyboard.type(count);
  await page.keyboard.press('Enter');
  return true;
}

// Message boxes in front, closed; their texts.
async function boxes(page) {
  const texts = [];
  await settled(page);
  while (await page.locator('.msgbox .msg-text').count()) {
    texts.push(await page.locator('.msgbox .msg-text').first().textContent());
    await page.locator('.msgbox .btn').first().click();
  }
  return texts;
}

async function run(page, v, r) {
  await page.click(sel('InvList'));
  await page.waitForSelector(sel('mdlDocList'));
  await settled(page);
  await page.click(`${sel('mdlDocList')} .tbtn[data-btn="1"]`);
  await page.waitForSelector(sel('frmDocList'));
  await settled(page);
  await page.click(inForm('frmDocList', 'UnimBitBtn1'));
  await page.waitForSelector(sel('mdlDocInside'));
  await searchReady(page, 'mdlDocInside');
  const doc = program.row('select max(IDKEY) as K from INVENTORY;').K;
  const expected = [];
  const turns = [];
  if (v.into !== 'search') {
    // The water first: its editor open with the count focused.
    await typeCode(page, WATER[0]);
    await page.waitForSelector(sel('frmDocInside'));
    if (v.into === 'editor') {
      await page.waitForFunction(() => document.activeElement?.closest('[data-name="FldSet_0_quantity"]'));
      turns.push([WATER[1], '2']);
    } else {
      await turn(page, WATER[1], '2');
      await page.waitForSelector(sel('frmDocInside'), { state: 'detached' });
      await page.click(`${sel('mdlDocInside')} .tbtn[data-btn="2"]`);
      await settled(page);
      await page.click(`${inForm('mdlDocInside', 'DataGrid')} .list-row:has-text("Вода")`);
      await page.waitForSelector(sel('frmDocInside'));
      await page.click(inForm('frmDocInside', 'UnimBitBtn2'));
      await page.waitForSelector(sel('frmDocInside'), { state: 'detached' });
      await settled(page);
    }
    expected.push(`${WATER[1]}=2`);
  }
  v.codes.forEach(([, name], i) => {
    if (!name) return;
    const count = String(3 + i + r);
    turns.push([name, count]);
    expected.push(`${name}=${count}`);
  });
  for (let i = 0; i < v.codes.length; i++) await typeCode(page, v.codes[i][0], v.stalls[i]);
  let lost = 0;
  for (const [name, count] of turns) if (!(await turn(page, name, count))) lost++;
  await page.waitForSelector(sel('frmDocInside'), { state: 'detached' }).catch(() => {});
  const texts = await boxes(page);
  const notFound = texts.filter((t) => t.includes('не знайдено')).length;
  const engineTexts = texts.filter((t) => /valid|field|Integer|overflow/i.test(t)).length;
  const unknown = v.codes.filter(([, n]) => !n).length;
  await settled(page);
  const rows = program.row(`select cast(list(c.TEXT || '=' || cast(d.QUANTITYINDEPOT as bigint), ';') as varchar(2000)) as R
    from INVENTORYDATA d join COMMODITY c on c.IDKEY = d.IDCOMMODITY where d.IDINVENTORY = ${doc};`).R;
  const stored = rows === '<null>' ? [] : rows.split(';').sort();
  const wrongCounts = stored.filter((s) => !expected.includes(s)).length;
  // Whatever is still open goes, so the next run starts on the list.
  for (let k = 0; k < 10; k++) {
    const open = await page.locator(sel('frmDocInside')).count();
    if (open) await page.click(inForm('frmDocInside', 'UnimBitBtn2'));
    const more = (await boxes(page)).length;
    if (!open && !more) break;
  }
  await page.click(`${sel('mdlDocInside')} .form-close`);
  await page.click(`${sel('mdlDocList')} .form-close`);
  await settled(page);
  const right = lost === 0 && wrongCounts === 0 && engineTexts === 0 && notFound === unknown &&
    stored.length === expected.length;
  return { right, lost, wrongCounts, engineTexts, notFound: notFound, stored };
}
