// Browser tests of the login screen and the main menu on the real server with the demo
// database. The server runs from a folder of its own, so that its settings file is ours.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, sel, input, text, signIn, message, settled } from './program.mjs';

const T = { timeout: 60000 };

let program, base, ctx;
const settings = (s) => program.settings(s);
const open = (cookies, viewport) => program.open(cookies, viewport);

before(async () => {
  program = await startProgram();
  ({ base, ctx } = program);
});

after(async () => {
  await program?.stop();
});

test('a first visit shows Ukrainian texts, neptune, Ukrainian and Normal', T, async () => {
  settings();
  const page = await open();
  assert.equal(await text(page, '.form-caption'), 'Вхід');
  assert.equal(await text(page, '.tab[data-i="0"]'), 'Вхід');
  assert.equal(await text(page, '.tab[data-i="1"]'), 'Налаштування');
  assert.equal(await text(page, `${sel('mPassword')} .field-label`), 'Пароль');
  assert.equal(await page.getAttribute(input('mPassword'), 'type'), 'password');
  assert.equal(await text(page, `${sel('BLogin')} .btn-text`), 'Увійти');
  assert.equal(await text(page, `${sel('BCancel')} .btn-text`), 'Закрити');
  assert.equal(await text(page, sel('Llogourl')), 'Velmora XE Servanto version 2.15');
  assert.equal(await page.getAttribute(`${sel('Llogourl')} font`, 'size'), '-2');
  assert.equal(await text(page, sel('uniClientInfo')), 'Browser Chrome IP:127.0.0.1');
  assert.match(await page.getAttribute('link[href*="themes/"]', 'href'), /themes\/neptune\.css$/);
  assert.ok(await page.evaluate(() => document.body.classList.contains('size-normal')));
  // The password field has the focus.
  await page.waitForFunction(() => document.activeElement?.closest('[data-name="mPassword"]'));
  await page.click('.tab[data-i="1"]');
  assert.equal(await text(page, `${sel('UnimSelectLang')} .field-label`), 'Мова');
  assert.equal(await page.$eval(input('UnimSelectTheme'), (s) => s.value), 'neptune');
  assert.equal(await page.$eval(input('UnimSelectLang'), (s) => s.options[s.selectedIndex].text), 'Українська');
  assert.equal(await page.$eval(input('UnimSelectMode'), (s) => s.options[s.selectedIndex].text), 'Normal');
  // Both pictures are JPEGs, sent as they are.
  for (const name of ['UnimImage1', 'UnimImage2']) {
    const src = await page.getAttribute(sel(name), 'src');
    const res = await page.request.get(new URL(src, base).href);
    assert.equal(res.headers()['content-type'], 'image/jpeg');
    const body = await res.body();
    assert.deepEqual([...body.subarray(0, 3)], [0xff, 0xd8, 0xff]);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('saving English, ios and Big restarts into them', T, async () => {
  settings();
  const page = await open();
  await page.click('.tab[data-i="1"]');
  await page.selectOption(input('UnimSelectLang'), { label: 'English' });
  await page.selectOption(input('UnimSelectTheme'), 'ios');
  await page.selectOption(input('UnimSelectMode'), { label: 'Big' });
  await page.click(sel('BSave'));
  await page.waitForFunction(() => document.querySelector('link[href*="themes/"]')?.href.endsWith('ios.css'));
  await page.waitForSelector(`${sel('BLogin')} .btn-text:text-is("Login")`);
  assert.ok(await page.evaluate(() => document.body.classList.contains('size-big')));
  assert.equal(await text(page, `${sel('mPassword')} .field-label`), 'Password');
  assert.equal(await text(page, `${sel('BCancel')} .btn-text`), 'Exit');
  await page.click('.tab[data-i="1"]');
  assert.equal(await page.$eval(input('UnimSelectTheme'), (s) => s.value), 'ios');
  assert.equal(await page.$eval(input('UnimSelectLang'), (s) => s.selectedIndex), 3);
  assert.equal(await page.$eval(input('UnimSelectMode'), (s) => s.selectedIndex), 1);
  const cookies = Object.fromEntries((await ctx.cookies(base)).map((c) => [c.name, c]));
  assert.deepEqual([cookies._theme.value, cookies._lang.value, cookies._view.value], ['ios', '3', '1']);
  for (const c of [cookies._theme, cookies._lang, cookies._view]) {
    assert.equal(c.path, '/');
    assert.equal(c.httpOnly, false);
    assert.equal(c.secure, false);
    const days = (c.expires * 1000 - Date.now()) / 86400000;
    assert.ok(days > 39 && days <= 40, `expires in ${days} days`);
  }
  await page.close();
});

test('a stored slot 0 selects Russian and shows the Ukrainian texts', T, async () => {
  settings();
  const page = await open([['_lang', '0']]);
  assert.equal(await text(page, `${sel('BLogin')} .btn-text`), 'Увійти');
  await page.click('.tab[data-i="1"]');
  assert.equal(await page.$eval(input('UnimSelectLang'), (s) => s.options[s.selectedIndex].text),
    'Русский (не поддерживается)');
  await page.close();
});

test('a language cookie that is not a number is reported and sign-in still works', T, async () => {
  settings();
  await ctx.clearCookies();
  await ctx.addCookies([{ name: '_Lang', value: 'abc', url: base }]);
  const page = await ctx.newPage();
  await page.goto(base);
  assert.equal(await message(page), "'abc' is not a valid integer value");
  // The steps after the failed one did not run: the design texts stay.
  assert.equal(await text(page, `${sel('BLogin')} .btn-text`), 'enter');
  await signIn(page, 'adm9000');
  assert.equal(await text(page, `${sel('MainmForm')} .form-caption`), 'Адміністратор');
  await page.close();
});

test('a wrong password empties the field and says why; Enter signs in', T, async () => {
  settings();
  const page = await open();
  await page.fill(input('mPassword'), '999');
  await page.click(sel('BLogin'));
  assert.equal(await message(page), 'Пароль не вірний');
  assert.equal(await page.inputValue(input('mPassword')), '');
  await page.fill(input('mPassword'), '3333');
  await page.press(input('mPassword'), 'Enter');
  assert.equal(await message(page), 'Доступ заблоковано');
  await page.fill(input('mPassword'), ' 5551234 ');
  await page.press(input('mPassword'), 'Enter');
  await page.waitForSelector(sel('MainmForm'));
  assert.equal(await text(page, `${sel('MainmForm')} .form-caption`), 'Олена Коваль');
  await page.close();
});

// Scrolls the control into view; true when it then shows whole below the title bar (as much of
// it as the screen's width holds) and a tap on its middle reaches it.
async function tappable(page, s) {
  await page.locator(s).first().scrollIntoViewIfNeeded();
  return page.evaluate((s) => {
    const e = document.querySelector(s), r = e.getBoundingClientRect();
    const barBottom = e.closest('.form').querySelector('.form-bar').getBoundingClientRect().bottom;
    const l = Math.max(r.left, 0), rt = Math.min(r.right, innerWidth);
    const t = Math.max(r.top, barBottom), b = Math.min(r.bottom, innerHeight);
    if (rt - l < Math.min(r.width, innerWidth) - 1 || b - t < r.height - 1) return false;
    const hit = document.elementFromPoint((l + rt) / 2, (t + b) / 2);
    return !!hit && e.contains(hit);
  }, s);
}

test('the login screen fits phones in both orientations and tablets', T, async () => {
  settings();
  const cases = [
    // width, height, the panel's left and top: the centring rule, never below 0
    [844, 390, 252, 0],
    [320, 568, 0, 52],
    [390, 844, 24, 190],
    [1024, 768, 342, 152],
  ];
  const signInTab = [sel('mPassword'), input('mPassword'), sel('BLogin'), sel('BCancel'), sel('UnimImage1'), sel('Llogourl'), sel('uniClientInfo')];
  const settingsTab = [input('UnimSelectLang'), input('UnimSelectTheme'), input('UnimSelectMode'), sel('BSave')];
  for (const [width, height, left, top] of cases) {
    const what = `${width}x${height}`;
    const page = await open([], { width, height });
    await page.waitForFunction(([l, t]) => {
      const p = document.querySelector('[data-name="UnimTabPanel1"]');
      return p.style.left === l + 'px' && p.style.top === t + 'px';
    }, [left, top]);
    // Every part of the panel lies where the scroll box can bring it.
    assert.ok(await page.evaluate(() => {
      const p = document.querySelector('[data-name="UnimTabPanel1"]'), box = p.parentElement;
      return p.offsetLeft >= 0 && p.offsetTop >= 0 && box.scrollWidth >= p.offsetLeft + p.offsetWidth &&
        box.scrollHeight >= p.offsetTop + p.offsetHeight;
    }), what);
    for (const s of ['.tab[data-i="0"]', '.tab[data-i="1"]', ...signInTab])
      assert.ok(await tappable(page, s), `${what} ${s}`);
    for (const s of ['.tab[data-i="0"]', '.tab[data-i="1"]', input('mPassword'), sel('BLogin'), sel('BCancel')])
      assert.ok((await page.locator(s).boundingBox()).height >= 44, `${what} ${s} is 44 px high`);
    await page.click('.tab[data-i="1"]');
    for (const s of settingsTab) assert.ok(await tappable(page, s), `${what} ${s}`);
    await page.click('.tab[data-i="0"]');
    assert.ok(await tappable(page, sel('BLogin')), what);
    await signIn(page, 'adm9000');
    await page.close();
  }
});

// A turned phone is lower than the panel: the settings tab's choices and Save still lie on the
// screen as it opens, unscrolled, their labels whole, in each language and the big size.
test('on a turned phone the settings tab shows whole, Save included', T, async () => {
  settings();
  for (const [lang, view] of [['1', '0'], ['3', '0'], ['2', '0'], ['2', '1']]) {
    const what = `language ${lang}, size ${view}`;
    const page = await open([['_lang', lang], ['_view', view]], { width: 844, height: 390 });
    await page.click('.tab[data-i="1"]');
    await settled(page);
    const seen = await page.evaluate(() => {
      const bar = document.querySelector('[data-name="UnimWaiterLogin"] .form-bar').getBoundingClientRect().bottom;
      return ['UnimSelectLang', 'UnimSelectTheme', 'UnimSelectMode', 'BSave'].map((n) => {
        const e = document.querySelector(`[data-name="${n}"]`), r = e.getBoundingClientRect();
        const label = e.querySelector('.field-label');
        return { n, on: r.top >= bar && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth,
          whole: !label || label.scrollWidth <= label.clientWidth, top: r.top, bottom: r.bottom };
      });
    });
    for (const s of seen) assert.ok(s.on && s.whole, `${what}: ${JSON.stringify(s)}`);
    await page.close();
  }
});

test('after the wrong-password box the focus is back in the password input', T, async () => {
  settings();
  const page = await open();
  // A screen reader reads the label with the input.
  assert.equal(await page.getByLabel('Пароль').getAttribute('type'), 'password');
  for (const send of [() => page.click(sel('BLogin')), () => page.press(input('mPassword'), 'Enter')]) {
    await page.fill(input('mPassword'), '999');
    await send();
    await page.waitForSelector('.msgbox .btn');
    assert.ok((await page.locator('.msgbox .btn').boundingBox()).height >= 44, 'OK is 44 px high');
    await page.click('.msgbox .btn');
    await page.waitForFunction(() => !document.querySelector('.msgbox') &&
      document.activeElement?.closest('[data-name="mPassword"]'));
  }
  await page.keyboard.type('adm9000');
  await page.keyboard.press('Enter');
  await page.waitForSelector(sel('MainmForm'));
  await page.close();
});

test('cancel ends the session', T, async () => {
  settings();
  const page = await open();
  await page.click(sel('BCancel'));
  await page.waitForSelector('.notice >> text=Веб сесія завершена');
  await page.close();
});

test('the waiter panel follows the setting "velmora", the stock panels "lumex"', T, async () => {
  const visible = async (page) => {
    const out = {};
    for (const n of ['UnimBitBtn1', 'UnimBitBtn3', 'InvList', 'Inv01List', 'UnimBitBtn2', 'UnimBitBtn4', 'UnimBitBtn5'])
      out[n] = await page.isVisible(sel(n));
    return out;
  };
  const waiter = { UnimBitBtn1: true, UnimBitBtn3: true, InvList: false, Inv01List: false, UnimBitBtn2: false, UnimBitBtn4: false, UnimBitBtn5: false };
  const stock = { UnimBitBtn1: false, UnimBitBtn3: false, InvList: true, Inv01List: true, UnimBitBtn2: true, UnimBitBtn4: true, UnimBitBtn5: true };
  const none = Object.fromEntries(Object.keys(waiter).map((k) => [k, false]));
  // The same user (type 1) each time: the panels follow the setting, not the user.
  for (const [app, want] of [['velmora', waiter], ['lumex', stock], ['Velmora', none], ['', none]]) {
    settings({ app });
    const page = await open();
    await signIn(page, 'adm9000');
    await settled(page);
    assert.deepEqual(await visible(page), want, app);
    await page.close();
  }
});

test('buttons carry their texts and 64-pixel icons', T, async () => {
  settings();
  let page = await open();
  await signIn(page, 'adm9000');
  assert.equal(await text(page, `${sel('UnimBitBtn1')} .btn-text`), 'Столи');
  assert.equal(await text(page, `${sel('UnimBitBtn3')} .btn-text`), 'Відкриті рахунки');
  for (const n of ['UnimBitBtn1', 'UnimBitBtn3']) {
    const img = page.locator(`${sel(n)} .btn-icon`);
    await page.waitForFunction((s) => document.querySelector(s)?.naturalWidth === 64, `${sel(n)} .btn-icon`);
    const box = await img.boundingBox();
    assert.deepEqual([box.width, box.height], [64, 64]);
    const iconBox = await img.boundingBox(), textBox = await page.locator(`${sel(n)} .btn-text`).boundingBox();
    assert.ok(iconBox.y + iconBox.height <= textBox.y + 1, 'icon above the text');
  }
  await page.close();
  settings({ app: 'lumex' });
  page = await open([['_lang', '2']]);
  await signIn(page, 'adm9000');
  const captions = [];
  for (const n of ['InvList', 'Inv01List', 'UnimBitBtn2', 'UnimBitBtn4', 'UnimBitBtn5'])
    captions.push(await text(page, `${sel(n)} .btn-text`));
  assert.deepEqual(captions, ['Leltárív', 'Raktári bevételi bizonylat', 'Áthelyezés', 'Selejtezés', 'Árellenőrzés']);
  await page.close();
});

test('a refused right shows its message in front', T, async () => {
  settings();
  let page = await open();
  await signIn(page, '4444');  // a stock clerk: no sale right
  await page.click(sel('UnimBitBtn1'));
  assert.equal(await message(page), 'Дана функція не доступна [Продаж]');
  await page.close();
  settings({ app: 'lumex' });
  page = await open();
  await signIn(page, '5551234');  // a waiter: no stock rights
  await page.click(sel('Inv01List'));
  assert.equal(await message(page), 'Дана функція не доступна [lmxresource.lmx_invoice01]');
  // The price checker asks for no right.
  await page.click(sel('UnimBitBtn5'));
  await settled(page);
  assert.equal(await page.locator('.msgbox').count(), 0);
  await page.close();
});

test('the waiter buttons say when the cash shift is missing, too old or unknown', T, async () => {
  const cases = [
    [{ terminal: 'kassa 9' }, 'Помилка! Відкрийте торгову зміну на основновному терміналі!'],
    // opened five days ago
    [{ terminal: 'kassa 2', depot: 3 }, 'Помилка! Зміна триває більше 24 годин. Необхідно закрити зміну на основному терміналі!'],
    [{ depot: 99 }, 'Error'],
  ];
  for (const [s, want] of cases) {
    settings(s);
    const page = await open();
    await signIn(page, '5551234');
    for (const btn of ['UnimBitBtn1', 'UnimBitBtn3']) {
      await page.click(sel(btn));
      assert.equal(await message(page), want, JSON.stringify(s));
    }
    await page.close();
  }
  // An open shift: no message.
  settings();
  const page = await open();
  await signIn(page, '5551234');
  await page.click(sel('UnimBitBtn3'));
  await settled(page);
  assert.equal(await page.locator('.msgbox').count(), 0);
  await page.close();
});

test('_collapseAllGroups walks five records a step and unmasks at the end', T, async () => {
  settings();
  const page = await open();
  await signIn(page, 'adm9000');
  const run = (total) => page.evaluate((n) => new Promise((done) => {
    const log = [];
    const groups = [{ collapsed: false }, { collapsed: true }, { collapsed: false }];
    for (const g of groups) g.collapse = () => { log.push('collapse'); g.collapsed = true; };
    const list = {
      count: () => n,
      mask: (t) => log.push('mask ' + t),
      unmask: () => { log.push('unmask'); done(log); },
      scrollTo: (x, y) => log.push(`scroll ${x} ${y}`),
      groups: () => groups,
    };
    window._collapseAllGroups(list);
  }), total);
  assert.deepEqual(await run(12), ['mask Collapsing groups...', 'scroll 0 0', 'collapse', 'collapse',
    'scroll 0 300', 'scroll 0 600', 'unmask']);
  assert.deepEqual(await run(0), ['mask Collapsing groups...', 'unmask']);
  await page.close();
});
