// Sessions end with their page: a reload, a closed tab or another address ends the page's
// session at once (its claim and attachment go, the end is logged); a page only hidden, or
// kept in the back-forward cache, keeps it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startProgram, sel, signIn, message, settled } from './program.mjs';

const T = { timeout: 90000 };
const OLENA = '5551234';
const CLAIMED = 'Помилка! Інший користувач редагує дані!';
const ENDED = /Session ended \(page closed\), 127\.0\.0\.1; sessions running: (\d+)/g;

let program;

before(async () => {
  program = await startProgram();
});

after(async () => {
  await program?.stop();
});

const log = () => readFileSync(join(program.dir, 'servanto.log'), 'utf8');

// The "page closed" lines logged after `from` (a length of the log), once there are `count`,
// or null when they do not come within `ms`.
async function endsLogged(from, count, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const found = [...log().slice(from).matchAll(ENDED)];
    if (found.length >= count) return found;
    if (Date.now() > until) return null;
    await new Promise((r) => setTimeout(r, 25));
  }
}

const form = (name) => `.layer:last-child ${sel(name)}`;

test('a reload on the main menu ends the old session within a second', T, async () => {
  const page = await program.open();
  await signIn(page, OLENA);
  await settled(page);
  const mark = log().length;
  const reloaded = Date.now();
  await page.reload({ waitUntil: 'commit' });
  const ended = await endsLogged(mark, 1, 1000);
  assert.ok(ended, `no end logged within 1 s (${Date.now() - reloaded} ms)`);
  await page.waitForSelector(`${sel('BLogin')} .btn-text:not(:text-is("enter"))`);
  // Closing the new page ends the last session: the old one runs no more.
  const mark2 = log().length;
  await page.close();
  const last = await endsLogged(mark2, 1, 1000);
  assert.ok(last, 'closing the page logs its end');
  assert.equal(last[0][1], '0');
});

test('the bill the reloaded page held is free for the new page', T, async () => {
  const page = await program.open();
  await signIn(page, OLENA);
  const openTable = async () => {
    await page.click(`${sel('MainmForm')} ${sel('UnimBitBtn1')}`);
    await page.waitForSelector(form('mdlTables'));
    await settled(page);
    await page.click(`${sel('HallScr100')} .btn:has(.btn-text:text-is("4"))`);
  };
  await openTable();
  await page.waitForSelector(form('mdlSale'));
  const mark = log().length;
  await page.reload();
  await page.waitForSelector(`${sel('BLogin')} .btn-text:not(:text-is("enter"))`);
  assert.ok(await endsLogged(mark, 1, 1000));
  await signIn(page, OLENA);
  await openTable();
  // The order screen opens; no box says that another user edits the bill.
  await page.waitForSelector(`${form('mdlSale')}, .msgbox .msg-text`);
  if (await page.locator('.msgbox .msg-text').count()) assert.notEqual(await message(page), CLAIMED);
  assert.equal(await page.locator(form('mdlSale')).count(), 1);
  await page.close();
});

test('a hidden page and one kept in the back-forward cache keep their session', T, async () => {
  // The test browser's default switches turn the cache off; this one has it.
  const dir = mkdtempSync(join(tmpdir(), 'servanto-chromium-'));
  const ctx = await chromium.launchPersistentContext(dir, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    ignoreDefaultArgs: ['--disable-back-forward-cache'],
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await program.open([], undefined, ctx);
    await signIn(page, OLENA);
    await settled(page);
    const mark = log().length;
    // Another app in front: the page is hidden, not discarded.
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    // A page going into the cache says so with `persisted`.
    await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true })));
    await new Promise((r) => setTimeout(r, 600));
    assert.equal(await endsLogged(mark, 1, 0), null, 'hidden or cached, the page keeps its session');
    // Away to another address and back: the page comes from the cache when the browser kept it.
    await page.evaluate(() => { window.__kept = 1; });
    await page.goto('about:blank');
    await page.goBack();
    const restored = await page.evaluate(() => window.__kept === 1);
    await new Promise((r) => setTimeout(r, 600));
    if (restored) {
      assert.equal(await endsLogged(mark, 1, 0), null, 'a page in the cache kept its session');
      // Its session still answers a tap.
      await page.click(`${sel('MainmForm')} ${sel('UnimBitBtn1')}`);
      await page.waitForSelector(form('mdlTables'));
    } else {
      // The browser would not keep the page: leaving it discarded it, and ended its session.
      assert.ok(await endsLogged(mark, 1, 0));
    }
    console.log(`page ${restored ? 'restored from' : 'not kept in'} the back-forward cache`);
  } finally {
    await ctx.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
