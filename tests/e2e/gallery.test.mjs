// Browser tests of the web layer on the page of every control kind (web_testpage).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestPage } from './browser.mjs';

let testPage, base, ctx;
const T = { timeout: 60000 };

before(async () => {
  testPage = await startTestPage();
  ({ base, ctx } = testPage);
});

after(async () => {
  await testPage?.stop();
});

async function open(cookies = []) {
  await ctx.clearCookies();
  if (cookies.length) await ctx.addCookies(cookies.map(([name, value]) => ({ name, value, url: base })));
  const page = await ctx.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(base);
  await page.waitForSelector('.form-caption >> text=Gallery');
  return page;
}

async function status(page, text) {
  await page.waitForFunction(
    (t) => document.querySelector('[data-name="status"]')?.textContent === t, text, { timeout: 10000 });
}

const tab = (page, i) => page.click(`.tab[data-i="${i}"]`);
const button = (page, name) => page.click(`[data-name="${name}"]`);
const input = (name) => `[data-name="${name}"] .field-input`;

test('a page whose session is slow to make shows the loading text in its theme, then its form', T, async () => {
  await ctx.clearCookies();
  await ctx.addCookies([['_slow', '1500'], ['_theme', 'material']].map(([name, value]) => ({ name, value, url: base })));
  const page = await ctx.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  const t0 = Date.now();
  await page.goto(base);
  // The page is there long before the session is made, showing what it waits for.
  await page.waitForSelector('#loading >> text=Зачекайте...', { timeout: 1400 });
  assert.ok(Date.now() - t0 < 1400);
  assert.equal(await page.getAttribute('body', 'class'), 'theme-material size-normal');
  assert.equal(await page.locator('.form').count(), 0);
  await page.waitForSelector('.form-caption >> text=Gallery');
  assert.equal(await page.locator('#loading').count(), 0);
  await page.fill(input('name'), 'Олена');
  await page.press(input('name'), 'Enter');
  await status(page, 'enter Олена');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('renders every control kind and shows text as text', T, async () => {
  const page = await open();
  for (const cls of ['form', 'box', 'pages', 'label', 'btn', 'field', 'list', 'tree', 'image', 'menu-layer', 'fieldset', 'tabbar', 'dots'])
    assert.ok(await page.locator('.' + cls).count() > 0, cls);
  assert.equal(await page.textContent('[data-name="status"]'), '<b>not bold</b> & co');
  assert.equal(await page.locator('[data-name="status"] b').count(), 0);
  assert.equal(await page.getAttribute('[data-name="red"] font', 'color'), '#FF0000');
  assert.equal(await page.textContent('.fs-title'), 'Person & <co>');
  // A badge stands inside its button, above the caption.
  assert.equal(await page.textContent('[data-name="flex2"] .btn-badge'), '3');
  const [btn, badge, cap] = await page.$eval('[data-name="flex2"]', (e) =>
    [e, e.querySelector('.btn-badge'), e.querySelector('.btn-text')].map((x) => x.getBoundingClientRect().toJSON()));
  assert.ok(badge.left >= btn.left && badge.right <= btn.right && badge.top >= btn.top && badge.bottom <= cap.top &&
    cap.bottom <= btn.bottom, JSON.stringify({ btn, badge, cap }));
  await tab(page, 1);
  const rows = page.locator('[data-name="grid"] .list-row');
  assert.equal(await rows.count(), 3);
  assert.match(await rows.nth(1).textContent(), /<img src=x onerror/);
  assert.equal(await page.locator('.list-body img').count(), 0);
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  assert.equal(await page.getAttribute('.list-row >> nth=0 >> font', 'color'), '#FF0000');
  assert.equal(await page.locator('[data-name="grid"] .list-group').count(), 2);
  const rowBox = await rows.nth(0).boundingBox();
  assert.ok(rowBox.height >= 50, 'touch rows are 50 px');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('typed text and every input value reach the handlers', T, async () => {
  const page = await open();
  await page.fill(input('name'), 'Олена & <x>');
  await page.press(input('name'), 'Enter');
  await status(page, 'enter Олена & <x>');
  await page.fill(input('memo'), 'one\ntwo');
  await page.fill(input('num'), '12,5');
  await page.selectOption(input('sel'), 'ios');
  await page.fill(input('dbname'), 'Green tea');
  await page.selectOption(input('lookup'), '2');
  await button(page, 'echo');
  await status(page, 'echo Олена & <x>|one\ntwo|12.500000|ios|Green tea|2');
  await page.selectOption(input('combo'), { index: 1 });
  await status(page, 'depot 9');
  await page.fill('[data-name="date"] .date-picker', '2026-12-31');
  await status(page, 'date 31.12.2026');
  assert.equal(await page.inputValue(input('date')), '31.12.2026');
  await page.close();
});

test('a focus the server asks for leaves an input the user has moved to since', T, async () => {
  const page = await open();
  const focused = () => page.evaluate(() => document.activeElement.closest('[data-name]')?.dataset.name);
  const frames = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  // The user moves to the memo while the handler still works: the typing stays there.
  await button(page, 'focusnum');
  await page.fill(input('memo'), 'без цибулі');
  await status(page, 'focus asked 1');
  await frames();
  assert.equal(await focused(), 'memo');
  await page.keyboard.type(', гостріше');
  assert.equal(await page.inputValue(input('memo')), 'без цибулі, гостріше');
  assert.equal(await page.inputValue(input('num')), '');
  // Asked for after the user's last move, the focus goes where the handler says.
  await button(page, 'focusnum');
  await status(page, 'focus asked 2');
  await page.waitForFunction(() => document.activeElement.closest('[data-name]')?.dataset.name === 'num');
  await button(page, 'echo');
  await status(page, 'echo |без цибулі, гостріше|-|neptune|Tea|1');
  // Tapped into the very field the handler then focuses, nothing typed yet: its text is
  // selected as asked, so a typed amount replaces the one there.
  await button(page, 'setnum');
  await page.waitForFunction((s) => document.querySelector(s).value === '1.2345', input('num'));
  await button(page, 'focusnum');
  await page.click(input('num'));
  await status(page, 'focus asked 3');
  await frames();
  await page.keyboard.type('7');
  assert.equal(await page.inputValue(input('num')), '7');
  await page.close();
});

test('codes scanned faster than they are looked up are each taken on their own', T, async () => {
  const page = await open();
  await page.click(input('code'));
  // Three codes within the first one's look-up; the third waits for its Enter.
  for (const code of ['4820001', '4820002', '4820003']) {
    await page.keyboard.type(code);
    if (code !== '4820003') await page.keyboard.press('Enter');
  }
  await status(page, 'scanned 4820001 4820002');
  await page.waitForFunction((s) => document.querySelector(s).value === '4820003', input('code'));
  await page.keyboard.press('Enter');
  await status(page, 'scanned 4820001 4820002 4820003');
  assert.equal(await page.inputValue(input('code')), '');
  // Typed into after the page has the clearing, the text is taken as it stands.
  await page.keyboard.type('4820004');
  await page.keyboard.press('Enter');
  await status(page, 'scanned 4820001 4820002 4820003 4820004');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The page's scan rule. A scanner types a few milliseconds a key, then Enter; `hold` keeps one
// key back that long after the `at`-th character.
async function scanned(page, code, { hold = 0, at = 0 } = {}) {
  await page.keyboard.type(code.slice(0, at), { delay: 5 });
  if (hold) await page.waitForTimeout(hold);
  await page.keyboard.type(code.slice(at), { delay: 5 });
  await page.keyboard.press('Enter');
}
const focusedName = (page) => page.evaluate(() => document.activeElement.closest('[data-name]')?.dataset.name ?? null);
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Where a code goes when the scanner holds one key back about 100 ms: typed into the amount, or
// into the code text while a focus asked for meanwhile waits. Either way the whole code and its
// Enter reach the code text, and the amount keeps its text.
test('one key held back about 100 ms inside a code does not split it', T, async () => {
  for (const into of ['num', 'code']) {
    const page = await open();
    await button(page, 'setnum');
    await page.waitForFunction((s) => document.querySelector(s).value === '1.2345', input('num'));
    await page.click(input(into));
    let code = '4820000000017';
    if (into === 'code') {
      // The focus goes to the amount while the code is typed (the handler takes its time): the
      // scanner types on until the focus waits for its pause, holds a key back, ends the code.
      await page.evaluate(() => document.querySelector('[data-name="focusnum"]').click());
      code = '';
      while (!(await page.evaluate(() => !!window.servanto.waitingFocus)) && code.length < 400) {
        await page.keyboard.type('4', { delay: 5 });
        code += '4';
      }
      await page.waitForTimeout(100);
      await page.keyboard.type('017', { delay: 5 });
      await page.keyboard.press('Enter');
      code += '017';
    } else {
      await scanned(page, code, { hold: 100, at: 10 });
    }
    await status(page, `scanned ${code}`);
    assert.equal(await page.inputValue(input('num')), '1.2345', into);
    if (into === 'code') await page.waitForFunction(() => document.activeElement.closest('[data-name="num"]'));
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

// Six characters at scanner pace are a code, five are not: typed into the amount (which keeps
// five as typed) and with no input focused (five go nowhere).
test('a code of exactly 6 characters is a scan and one of 5 is not', T, async () => {
  const page = await open();
  const cases = [
    { focus: input('num'), code: '482000', scan: true, num: '' },
    { focus: input('num'), code: '48200', scan: false, num: '48200' },
    { focus: null, code: '482001', scan: true, num: '' },
    { focus: null, code: '48201', scan: false, num: '' },
  ];
  const seen = [];
  for (const c of cases) {
    const what = `${c.code} ${c.focus ? 'into the amount' : 'with no input focused'}`;
    await page.fill(input('num'), '');
    if (c.focus) await page.click(c.focus);
    else await page.evaluate(() => document.activeElement.blur());
    await scanned(page, c.code);
    assert.equal(await page.inputValue(input('num')), c.num, what);
    if (c.scan) {
      seen.push(c.code);
      await status(page, `scanned ${seen.join(' ')}`);
    } else {
      assert.equal(await page.inputValue(input('code')), '', what);
    }
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The user types by hand into a memo, which sends no key events, while a handler that hands
// the focus to the amount runs: the focus waits until the typing pauses, and no key goes astray.
test('the server\'s focus waits while the user types into a plain input that sends no key events', T, async () => {
  const page = await open();
  await page.click(input('memo'));
  await page.keyboard.press('End');
  await page.evaluate(() => document.querySelector('[data-name="focusnum"]').click());
  let typed = '';
  const key = async () => {
    await page.keyboard.type('a');
    typed += 'a';
    await page.waitForTimeout(80);  // a person's pace
  };
  while ((await page.textContent('[data-name="status"]')) !== 'focus asked 1') await key();
  await frames(page);
  for (let i = 0; i < 3; i++) await key();
  assert.equal(await focusedName(page), 'memo');
  await page.waitForFunction(() => document.activeElement.closest('[data-name="num"]'));
  assert.equal(await page.inputValue(input('memo')), 'first line' + typed);
  assert.equal(await page.inputValue(input('num')), '');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a read-only text set to wrap shows all of it over lines, a one-line edit beside it', T, async () => {
  const page = await open();
  await page.setViewportSize({ width: 390, height: 844 });
  const text = 'Борошно пшеничне вищого ґатунку 2 кг 4820000000031 (мішок паперовий)';
  assert.equal(await page.inputValue(input('item')), text);
  const [item, name] = await Promise.all(['item', 'name'].map((n) => page.$eval(input(n), (e) =>
    ({ h: e.getBoundingClientRect().height, cut: e.scrollWidth > e.clientWidth || e.scrollHeight > e.clientHeight }))));
  assert.equal(item.cut, false);
  assert.ok(item.h > name.h * 1.5, JSON.stringify({ item, name }));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a number edit rounds typed decimals when it travels or loses the focus', T, async () => {
  const page = await open();
  // Sent with a tap that leaves the focus in the edit: rounded, shown and taken.
  await page.fill(input('num'), '1.255');
  await page.evaluate(() => document.querySelector('[data-name="echo"]').click());
  await status(page, 'echo |first line|1.260000|neptune|Tea|1');
  assert.equal(await page.inputValue(input('num')), '1.26');
  assert.equal(await page.evaluate(() => document.activeElement.closest('[data-name]')?.dataset.name), 'num');
  // Leaving the edit rounds at once, halves away from zero.
  await page.fill(input('num'), '-2.675');
  await page.locator(input('num')).blur();
  assert.equal(await page.inputValue(input('num')), '-2.68');
  // A value from the server shows as sent.
  await button(page, 'setnum');
  await page.waitForFunction((s) => document.querySelector(s).value === '1.2345', input('num'));
  await page.locator(input('num')).focus();
  await page.locator(input('num')).blur();
  assert.equal(await page.inputValue(input('num')), '1.2345');
  await page.close();
});

test('inputs and prompts take no more characters than their maximum', T, async () => {
  const page = await open();
  await page.fill(input('comment'), 'Без цукру, без молока');
  assert.equal(await page.inputValue(input('comment')), 'Без цукру,');
  await page.locator(input('comment')).pressSequentially('!');
  assert.equal(await page.inputValue(input('comment')), 'Без цукру,');
  await tab(page, 2);
  await button(page, 'shortprompt');
  await page.fill('.msgbox textarea', 'гість\nпередумав');
  assert.equal(await page.inputValue('.msgbox textarea'), 'гість');
  await page.click('.msgbox .btn >> text=OK');
  await status(page, 'short 1 гість');
  await page.close();
});

test('a list takes the focus from a search, which closes the keyboard', T, async () => {
  const page = await open();
  await tab(page, 1);
  await page.fill(input('search'), 'сал');
  await page.press(input('search'), 'Enter');
  await page.waitForFunction(() => document.activeElement?.closest('[data-name="grid"]'));
  assert.equal(await page.evaluate(() => document.activeElement.className), 'list-body');
  await page.close();
});

test('a row tap moves the current record before the handler', T, async () => {
  const page = await open();
  await tab(page, 1);
  await page.click('.list-row >> text=Soup & bread');
  await status(page, 'tapped Soup & bread');
  assert.ok(await page.locator('.list-row.cur >> text=Soup & bread').count() === 1);
  await page.click('.list-row >> nth=0 >> .list-disc');
  await status(page, 'disclosed Tea');
  await page.click('.list-group >> text=Drinks');
  assert.ok(await page.locator('.list-grp.collapsed').count() === 1);
  await page.close();
});

test('a tap in a grouped list of 500 patches one row; collapsed groups and the scroll stay', T, async () => {
  const page = await open();
  await tab(page, 4);
  const list = '[data-name="dishes"]';
  await page.click(`${list} .list-grp[data-g="Group 1"] .list-group`);
  await page.click(`${list} .list-grp[data-g="Group 3"] .list-group`);
  const row = page.locator(`${list} .list-row >> text=Dish 260`);
  await row.scrollIntoViewIfNeeded();
  const before = await page.evaluate((l) => {
    const body = document.querySelector(l + ' .list-body');
    body.querySelectorAll('.list-row').forEach((r) => { r.seen = true; });
    return body.scrollTop;
  }, list);
  assert.ok(before > 0);
  await row.click();
  await status(page, 'ordered Dish 260 1');
  await page.waitForSelector(`${list} .list-row[data-i="260"] >> text=1`);
  const after = await page.evaluate((l) => {
    const body = document.querySelector(l + ' .list-body');
    const rows = [...body.querySelectorAll('.list-row')];
    return {
      top: body.scrollTop,
      redrawn: rows.filter((r) => !r.seen).map((r) => r.textContent),
      collapsed: [...body.querySelectorAll('.list-grp.collapsed')].map((g) => g.dataset.g),
    };
  }, list);
  assert.deepEqual(after.redrawn, ['Dish 2601']);
  assert.deepEqual(after.collapsed, ['Group 1', 'Group 3']);
  assert.equal(after.top, before);
  // Another row set starts at its current row (the tapped index) with every group open.
  await button(page, 'othermenu');
  await page.waitForSelector(`${list} .list-row[data-i="0"] >> text=Dish 499`);
  assert.equal(await page.locator(`${list} .list-grp.collapsed`).count(), 0);
  const gap = await page.evaluate((l) => {
    const body = document.querySelector(l + ' .list-body');
    const cur = body.querySelector('.list-row.cur');
    return [cur.textContent, Math.abs(Math.round(cur.getBoundingClientRect().top - body.getBoundingClientRect().top))];
  }, list);
  assert.deepEqual(gap, ['Dish 239', 0]);
  await page.close();
});

test('a list of 10 000 rows holds a window, scrolls to its end and taps any row', T, async () => {
  const page = await open();
  await tab(page, 5);
  const body = '[data-name="goods"] .list-body';
  await page.waitForSelector(`${body} .list-row >> text=Item 0`);
  // Rows the page holds, sampled while it scrolls.
  const held = () => page.locator(`${body} .list-row`).count();
  let most = await held();
  // To the end, as a clerk flinging the list: the last row comes into view.
  for (let i = 0; i < 20 && !(await page.locator(`${body} .list-row[data-i="9999"]`).count()); i++) {
    await page.evaluate((b) => { const e = document.querySelector(b); e.scrollTop = e.scrollHeight; }, body);
    await page.waitForTimeout(100);
    most = Math.max(most, await held());
  }
  const last = page.locator(`${body} .list-row[data-i="9999"]`);
  await last.scrollIntoViewIfNeeded();
  assert.match(await last.textContent(), /^Item 9999/);
  assert.ok(await last.isVisible());
  // Up by the wheel to row 9 876, a window or two away, and a tap there.
  for (let i = 0; i < 40 && !(await page.locator(`${body} .list-row[data-i="9876"]`).count()); i++) {
    await page.hover(body);
    await page.mouse.wheel(0, -400);
    await page.waitForTimeout(50);
    most = Math.max(most, await held());
  }
  const row = page.locator(`${body} .list-row[data-i="9876"]`);
  await row.scrollIntoViewIfNeeded();
  await row.click();
  await status(page, 'picked Item 9876');
  assert.ok(most <= 200, `held ${most} rows`);
  // A new row set starts at its top.
  await button(page, 'newsearch');
  await page.waitForSelector(`${body} .list-row[data-i="0"] >> text=Found Item 0`);
  assert.equal(await page.evaluate((b) => document.querySelector(b).scrollTop, body), 0);
  assert.ok(await held() <= 200);
  // One standing on row 5 000 shows that row at the top, with rows held around it.
  await button(page, 'findat');
  const cur = page.locator(`${body} .list-row.cur`);
  await page.waitForSelector(`${body} .list-row.cur[data-i="5000"] >> text=At Found Item 5000`);
  await page.waitForTimeout(200);  // the page's own request for its window
  const at = await page.evaluate((b) => {
    const e = document.querySelector(b), rows = [...e.querySelectorAll('.list-row')];
    const c = e.querySelector('.list-row.cur');
    return {
      gap: Math.abs(Math.round(c.getBoundingClientRect().top - e.getBoundingClientRect().top)),
      first: +rows[0].dataset.i,
      last: +rows.at(-1).dataset.i,
      screen: Math.ceil(e.clientHeight * rows.length / (rows.at(-1).offsetTop + rows.at(-1).offsetHeight - rows[0].offsetTop)),
    };
  }, body);
  assert.equal(at.gap, 0);
  assert.ok(at.first < 5000 && at.last >= 5000 + at.screen, JSON.stringify(at));
  assert.ok(at.last - at.first + 1 <= Math.max(60, 3 * at.screen + 1), JSON.stringify(at));
  assert.match(await cur.textContent(), /^At Found Item 5000/);
  await page.close();
});

test('the nested list walks down and reports a leaf', T, async () => {
  const page = await open();
  await tab(page, 1);
  await page.click('.tree-item >> text=Drinks');
  await page.click('.tree-item >> text=Coffee <hot>');
  await status(page, 'leaf 102 Coffee <hot>');
  await page.click('.tree-back');
  await page.click('.tree-item >> text=Bread');
  await status(page, 'leaf 103 Bread');
  await page.close();
});

test('a modal dialog waits and returns its result', T, async () => {
  const page = await open();
  await tab(page, 2);
  for (const [btn, result] of [['dlgOk', 1], ['dlgCancel', 2]]) {
    await button(page, 'modal');
    await page.waitForSelector('.form.dialog >> text=Dialog <1>');
    await button(page, btn);
    await status(page, `modal ${result}`);
    assert.equal(await page.locator('.form.dialog').count(), 0);
  }
  await page.close();
});

test('a dialog without a design height is as tall as its content, and scrolls on a lower screen', T, async () => {
  const page = await open();
  await tab(page, 2);
  for (const [height, scrolls] of [[844, false], [390, true]]) {
    await page.setViewportSize({ width: 390, height });
    await button(page, 'tall');
    await page.waitForSelector('.form.dialog >> text=Fields');
    const d = await page.$eval('.form.dialog', (f) => {
      const body = f.querySelector('.form-body'), ok = f.querySelector('[data-name="tallOk"]');
      return { h: f.getBoundingClientRect().height, scroll: body.scrollHeight - body.clientHeight,
        okBottom: ok.getBoundingClientRect().bottom, bottom: f.getBoundingClientRect().bottom };
    });
    const what = `${height}: ${JSON.stringify(d)}`;
    assert.ok(d.h <= height - 16, what);
    if (scrolls) assert.ok(d.scroll > 0, what);
    else assert.ok(d.scroll <= 0 && d.okBottom <= d.bottom && d.h > 6 * 50, what);
    await button(page, 'tallOk');
    await status(page, 'tall 1');
  }
  await page.close();
});

test('message boxes wait and show text as text; prompts take lines', T, async () => {
  const page = await open();
  await tab(page, 2);
  await button(page, 'msg');
  await page.waitForSelector('.msgbox');
  assert.equal(await page.textContent('.msg-text'), 'Помилка! <b>not bold</b>');
  await page.click('.msgbox .btn');
  await status(page, 'msg done');
  await button(page, 'prompt');
  await page.fill('.msgbox textarea', 'first\nsecond');
  await page.click('.msgbox .btn >> text=OK');
  await status(page, 'prompt 1 first/second');
  await button(page, 'confirm');
  await page.click('.msgbox .btn >> text=Так');
  await status(page, 'confirm 6');
  await page.close();
});

test('a long handler pushes progress and its stop button works', T, async () => {
  const page = await open();
  await tab(page, 2);
  assert.equal(await page.isVisible('[data-name="stopBtn"]'), false);
  await button(page, 'progress');
  await page.waitForFunction(() => /^step ([3-9]|\d\d)/.test(document.querySelector('[data-name="status"]').textContent));
  await button(page, 'stopBtn');
  await status(page, 'stopped');
  assert.equal(await page.isVisible('[data-name="stopBtn"]'), false);
  await page.close();
});

test('the server calls a page function with a control', T, async () => {
  const page = await open();
  await tab(page, 2);
  await button(page, 'calljs');
  await page.waitForSelector('[data-name="grid"][data-marked="marked <ok>"]', { state: 'attached' });
  await page.close();
});

test('the screen mask covers its target while its control works', T, async () => {
  const page = await open();
  await tab(page, 2);
  await button(page, 'slowload');
  await page.waitForSelector('.list > .mask >> text=Зачекайте будь ласка', { state: 'attached' });
  await page.waitForSelector('.list > .mask', { state: 'detached' });
  await page.close();
});

test('theme and size come from the cookies; a restart writes them', T, async () => {
  let page = await open([['_theme', 'ios'], ['_view', '1']]);
  assert.match(await page.getAttribute('link[href*="themes/"]', 'href'), /themes\/ios\.css$/);
  assert.ok(await page.evaluate(() => document.body.classList.contains('size-big')));
  await page.close();
  page = await open([['_theme', 'nonsense']]);
  assert.match(await page.getAttribute('link[href*="themes/"]', 'href'), /themes\/neptune\.css$/);
  assert.ok(await page.evaluate(() => document.body.classList.contains('size-normal')));
  await tab(page, 2);
  await button(page, 'restart');
  await page.waitForFunction(() => document.querySelector('link[href*="themes/"]')?.href.endsWith('material.css'));
  const cookie = (await ctx.cookies(base)).find((c) => c.name === '_theme');
  assert.equal(cookie.value, 'material');
  assert.equal(cookie.path, '/');
  assert.ok(cookie.expires * 1000 > Date.now() + 38 * 86400000);
  await page.close();
});

test('Backspace outside inputs, Tab and Esc do nothing', T, async () => {
  const page = await open();
  const prevented = (sel, key) => page.evaluate(([s, k]) => {
    const ev = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
    return !document.querySelector(s).dispatchEvent(ev);
  }, [sel, key]);
  assert.equal(await prevented('body', 'Backspace'), true);
  assert.equal(await prevented(input('name'), 'Backspace'), false);
  assert.equal(await prevented(input('date'), 'Backspace'), true);  // read-only
  assert.equal(await prevented(input('name'), 'Tab'), true);
  assert.equal(await prevented('body', 'Escape'), true);
  await page.close();
});

test('tabs, carousel swipes, menus and title buttons report to the server', T, async () => {
  const page = await open();
  await tab(page, 1);
  await status(page, 'tab Lists');
  await tab(page, 3);
  const car = await page.locator('[data-name="carousel"] .pages-body').boundingBox();
  await page.mouse.move(car.x + car.width - 20, car.y + 30);
  await page.mouse.down();
  await page.mouse.move(car.x + 20, car.y + 30, { steps: 5 });
  await page.mouse.up();
  await status(page, 'page 1');
  await button(page, 'table4');
  await status(page, 'table 4');
  await tab(page, 2);
  await button(page, 'showmenu');
  await page.click('[data-name="item1"]');
  await status(page, 'menu 11');
  assert.equal(await page.isVisible('.menu-sheet'), false);
  await page.click('.tbtn[data-btn="1"]');
  await status(page, 'title 1');
  await page.close();
});

test('a carousel flips on a sideways swipe, by mouse or by touch, and never on a scroll of its list', T, async () => {
  const page = await open();
  await tab(page, 3);
  const car = await page.locator('[data-name="carousel"] .pages-body').boundingBox();
  const drag = async ([x0, y0], [x1, y1]) => {
    await page.mouse.move(car.x + x0, car.y + y0);
    await page.mouse.down();
    await page.mouse.move(car.x + x1, car.y + y1, { steps: 5 });
    await page.mouse.up();
  };
  // A finger, through the browser's own touch handling: it scrolls what it pans.
  const cdp = await ctx.newCDPSession(page);
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  const touch = async ([x0, y0], [x1, y1]) => {
    const at = (k) => [{ x: car.x + x0 + ((x1 - x0) * k) / 10, y: car.y + y0 + ((y1 - y0) * k) / 10 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0) });
    for (let k = 1; k <= 10; k++) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(k) });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  };
  const right = car.width - 20;
  await drag([right, 30], [20, 30]);
  await status(page, 'page 1');
  await drag([right, 30], [20, 30]);
  await status(page, 'page 2');
  const rows = '[data-name="billrows"] .list-body';
  // Mostly up and a little right, by mouse and by finger: the list scrolls and the page stays.
  await drag([120, 400], [200, 100]);
  await touch([130, 400], [200, 100]);
  await page.waitForFunction((b) => document.querySelector(b).scrollTop > 100, rows);
  // A finger's sideways swipe over the list flips one page back: the moves above flipped none.
  await touch([30, 300], [right, 290]);
  await status(page, 'page 1');
  assert.equal(await page.locator('[data-name="carousel"] .page:not(.hidden-page)').count(), 1);
  assert.equal(await page.isVisible('[data-name="table4"]'), true);
  await page.close();
});

test('a plan scrolls to 50 px beyond its furthest table, wherever the tables move', T, async () => {
  const page = await open();
  await tab(page, 3);
  const car = await page.locator('[data-name="carousel"] .pages-body').boundingBox();
  await page.mouse.move(car.x + car.width - 20, car.y + 30);
  await page.mouse.down();
  await page.mouse.move(car.x + 20, car.y + 30, { steps: 5 });
  await page.mouse.up();
  await status(page, 'page 1');
  // Scrolled to its ends, the furthest table stands 50 px clear of the box's right and bottom.
  const clearance = () => page.evaluate(() => {
    const box = document.querySelector('[data-name="hall"]');
    box.scrollLeft = box.scrollWidth;
    box.scrollTop = box.scrollHeight;
    const b = box.getBoundingClientRect(), t = document.querySelector('[data-name="table5"]').getBoundingClientRect();
    const x = Math.round(b.left + box.clientLeft + box.clientWidth - t.right), y = Math.round(b.top + box.clientTop + box.clientHeight - t.bottom);
    return { x, y, wide: box.scrollWidth > box.clientWidth, high: box.scrollHeight > box.clientHeight };
  });
  await button(page, 'table0');
  await status(page, 'table 0');
  await page.waitForFunction(() => document.querySelector('[data-name="table5"]').style.top === '700px');
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.deepEqual(await clearance(), { x: 50, y: 50, wide: true, high: true });
  await page.close();
});

test('a lost connection shows the recovery texts and nothing is lost', T, async () => {
  const page = await open();
  await page.route('**/s/*/ev', (r) => r.abort());
  await page.fill(input('name'), 'later');
  await page.press(input('name'), 'Enter');
  await page.waitForSelector('#conn >> text=Помилка з`єднання Повторна спроба...');
  await page.unroute('**/s/*/ev');
  await status(page, 'enter later');
  await page.waitForSelector('#conn', { state: 'detached' });
  await page.close();
});

test('typing kept while the server is out of reach reaches it whole, however long', T, async () => {
  const page = await open();
  await page.route('**/s/*/ev', (r) => r.abort());
  // Each key goes up with the text so far: more than the server takes in one request.
  const text = 'abcdefghij'.repeat(40);
  await page.fill(input('name'), '');
  await page.type(input('name'), text);
  await page.press(input('name'), 'Enter');
  await page.unroute('**/s/*/ev');
  await status(page, `enter ${text}`);
  await page.waitForSelector('#conn', { state: 'detached' });
  await page.close();
});
