// A waiter's grouped menu of 500 dishes (web_testpage's Menu tab, every row held by the page) on
// a phone: 390 x 844 in chromium with the processor slowed fourfold, as a cheap phone. Measures
// a finger's scroll from top to bottom (frame times), dish taps from the finger to the changed
// row on the screen over loopback HTTP, a new row set of 500 dishes, and the bytes of the poll
// answer that brings one changed row. Run on purpose, never by ctest, on a Release build:
//   WEB_TESTPAGE=build/release/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/menu_list.mjs [slowdown]
import { startTestPage } from '../e2e/browser.mjs';

const SLOWDOWN = Number(process.argv[2] || 4);
const TAPS = 40;

const pct = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * (s.length - 1)))];
};
const ms = (x) => x.toFixed(1) + ' ms';

const testPage = await startTestPage();
try {
  const page = await testPage.ctx.newPage();
  await page.setViewportSize({ width: 390, height: 844 });
  await page.goto(testPage.base);
  await page.waitForSelector('.form-caption >> text=Gallery');
  await page.click('.tab[data-i="4"]');
  const list = '[data-name="dishes"]';
  const body = `${list} .list-body`;
  await page.waitForSelector(`${list} .list-row >> text=Dish 499`, { state: 'attached' });
  const cdp = await testPage.ctx.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: SLOWDOWN });
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  // Tasks over 50 ms, as the browser sees them: what a user feels as a stall.
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((l) => l.getEntries().forEach((e) => window.longTasks.push(e.duration)))
      .observe({ type: 'longtask', buffered: false });
  });
  const stalls = () => page.evaluate(() => window.longTasks.splice(0));

  // Scroll: a finger flicks down the whole list in steps; the page counts its frames.
  const box = await page.locator(body).boundingBox();
  await page.evaluate((b) => {
    const e = document.querySelector(b);
    window.frames_ = [];
    let last = performance.now();
    const tick = (t) => {
      window.frames_.push(t - last);
      last = t;
      if (!window.stopFrames) requestAnimationFrame(tick);
    };
    window.stopFrames = false;
    requestAnimationFrame(tick);
    e.scrollTop = 0;
  }, body);
  const height = await page.evaluate((b) => document.querySelector(b).scrollHeight, body);
  const t0 = Date.now();
  while ((await page.evaluate((b) => { const e = document.querySelector(b); return e.scrollTop + e.clientHeight; }, body)) < height - 2) {
    const x = box.x + box.width / 2, y0 = box.y + box.height * 0.8, y1 = box.y + box.height * 0.2;
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y: y0 }] });
    for (let k = 1; k <= 12; k++)
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: y0 + ((y1 - y0) * k) / 12 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForTimeout(150);
    if (Date.now() - t0 > 120000) throw new Error('the list did not scroll to its end');
  }
  const frames = await page.evaluate(() => { window.stopFrames = true; return window.frames_.slice(1); });
  const scrollStalls = await stalls();
  console.log(`scroll of ${height} px: ${frames.length} frames, median ${ms(pct(frames, 0.5))}, ` +
    `p95 ${ms(pct(frames, 0.95))}, worst ${ms(Math.max(...frames))}; tasks over 50 ms: ${scrollStalls.length}`);

  // Taps: from the finger's touch to the dish's new quantity on the screen.
  const polls = [];
  page.on('response', async (r) => {
    if (!r.url().includes('/poll')) return;
    try {
      const text = await r.text();
      const sizes = await r.request().sizes();
      polls.push({ text, wire: sizes.responseBodySize, enc: r.headers()['content-encoding'] || '' });
    } catch { /* the page went on */ }
  });
  const taps = [];
  for (let i = 0; i < TAPS; i++) {
    const n = 10 + ((i * 37) % 480);
    const row = page.locator(`${list} .list-row[data-i="${n}"]`);
    await row.scrollIntoViewIfNeeded();
    const before = await row.textContent();
    const b = await row.boundingBox();
    await page.evaluate(([sel, was]) => {
      window.tapDone = new Promise((resolve) => {
        const start = (ev) => {
          const t = ev.timeStamp;
          const o = new MutationObserver(() => {
            const r = document.querySelector(sel);
            if (r && r.textContent !== was) {
              o.disconnect();
              requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t)));
            }
          });
          o.observe(document.querySelector('[data-name="dishes"] .list-rows'), { childList: true, subtree: true, characterData: true });
        };
        document.addEventListener('touchstart', start, { once: true, capture: true });
      });
    }, [`${list} .list-row[data-i="${n}"]`, before]);
    const at = [{ x: b.x + b.width / 2, y: b.y + b.height / 2 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    taps.push(await page.evaluate(() => window.tapDone));
  }
  const tapStalls = await stalls();
  console.log(`dish tap to changed row (${TAPS} taps): median ${ms(pct(taps, 0.5))}, p90 ${ms(pct(taps, 0.9))}, ` +
    `worst ${ms(Math.max(...taps))}; tasks over 50 ms: ${tapStalls.length}`);

  // The poll answer of the last tap: its one-row patch, and the answer as it travelled.
  await page.waitForTimeout(300);
  const answer = [...polls].reverse().find((p) => /"op":"lp"/.test(p.text));
  if (answer) {
    const lp = JSON.parse(answer.text).ops.find((o) => o.op === 'lp');
    console.log(`one changed row: patch ${JSON.stringify(lp).length} bytes (${JSON.stringify(lp.ch).length} of them the row), ` +
      `poll answer ${answer.text.length} bytes, ${answer.wire} on the wire${answer.enc ? ' (' + answer.enc + ')' : ''}`);
  }

  // Another row set of 500 dishes: from the tap to its rows on the screen.
  const sets = [];
  for (let i = 0; i < 6; i++) {
    sets.push(await page.evaluate(() => new Promise((resolve) => {
      const rows = document.querySelector('[data-name="dishes"] .list-rows');
      const first = rows.querySelector('.list-row').textContent;
      const t = performance.now();
      const o = new MutationObserver(() => {
        const r = rows.querySelector('.list-row');
        if (r && r.textContent !== first) {
          o.disconnect();
          // The rows are on the screen once the browser has laid them out and painted.
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t)));
        }
      });
      o.observe(rows, { childList: true });
      document.querySelector('[data-name="othermenu"]').click();
    })));
  }
  const setStalls = await stalls();
  console.log(`a new row set of 500 dishes: median ${ms(pct(sets, 0.5))}, worst ${ms(Math.max(...sets))}; ` +
    `tasks over 50 ms: ${setStalls.length}${setStalls.length ? ', longest ' + ms(Math.max(...setStalls)) : ''}`);
  console.log(`menu of 500 dishes at ${SLOWDOWN}x slowdown: scroll frame median ${ms(pct(frames, 0.5))}, ` +
    `tap median ${ms(pct(taps, 0.5))}, new set median ${ms(pct(sets, 0.5))}`);
  await page.close();
} finally {
  await testPage.stop();
}
