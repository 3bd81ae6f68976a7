// Browser tests of what keeps other sites away from the page (web_testpage): the page runs
// scripts of the server only, and a page whose events were taken over says so.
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

async function open() {
  const page = await ctx.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  const res = await page.goto(base);
  await page.waitForSelector('.form-caption >> text=Gallery');
  return { page, res };
}

const status = (page, text) => page.waitForFunction(
  (t) => document.querySelector('[data-name="status"]')?.textContent === t, text, { timeout: 10000 });

test('the page runs scripts of the server only, and the client works under its policy', T, async () => {
  const { page, res } = await open();
  assert.match(res.headers()['content-security-policy'], /frame-ancestors 'none'/);
  // The form's own script (a file of the server) and a client call through it.
  await page.click('.tab[data-i="2"]');
  await page.click('[data-name="calljs"]');
  await page.waitForSelector('[data-name="grid"][data-marked="marked <ok>"]', { state: 'attached' });
  // Styles the client sets, markup the server marks as such, a dialog.
  await page.click('[data-name="modal"]');
  await page.waitForSelector('.dialog');
  assert.ok((await page.locator('.dialog').evaluate((e) => e.style.width)).startsWith('min('));
  await page.click('[data-name="dlgOk"]');
  await page.waitForSelector('.dialog', { state: 'detached' });
  assert.equal(await page.getAttribute('[data-name="red"] font', 'color'), '#FF0000');
  assert.deepEqual(page.errors, []);
  // Script text that gets into the page does not run, and the refusal is seen.
  const ran = await page.evaluate(async () => {
    const s = document.createElement('script');
    s.textContent = 'window.inlineRan = true';
    document.body.appendChild(s);
    const d = document.createElement('div');
    d.innerHTML = '<img src="/cgi/favicon.svg" onload="window.handlerRan = true">';
    const loaded = new Promise((r) => d.firstChild.addEventListener('load', r));
    document.body.appendChild(d);
    await loaded;
    return [window.inlineRan, window.handlerRan];
  });
  assert.deepEqual(ran, [undefined, undefined]);
  assert.ok(page.errors.some((e) => /Content Security Policy/.test(e)), page.errors.join('\n'));
  await page.close();
});

test('a page whose events were acknowledged past its own numbers reloads with the failure text', T, async () => {
  const { page } = await open();
  await page.fill('[data-name="name"] .field-input', 'mine');
  await page.press('[data-name="name"] .field-input', 'Enter');
  await status(page, 'enter mine');
  const { sid, seq, id } = await page.evaluate(() => ({
    sid: window.servanto.sid, seq: window.servanto.seq, id: [...window.servanto.ctls.keys()][0],
  }));
  // Someone else posts into the session with numbers ahead of the page's.
  const forged = await fetch(`${base}s/${sid}/ev`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ ev: [{ seq: seq + 500, id, type: 'click' }] }),
  });
  assert.equal(forged.status, 200);
  await page.press('[data-name="name"] .field-input', 'Enter');
  await page.waitForSelector('.msgbox .msg-text >> text=Помилка з`єднання');
  await page.click('.msgbox .btn');
  // A fresh session whose taps run again.
  await page.waitForFunction((old) => window.servanto?.sid && window.servanto.sid !== old, sid);
  await page.waitForSelector('.form-caption >> text=Gallery');
  await page.fill('[data-name="name"] .field-input', 'again');
  await page.press('[data-name="name"] .field-input', 'Enter');
  await status(page, 'enter again');
  await page.close();
});
