// A waiter's first page: the real program on the demo database, chromium opening it cold (a
// fresh profile) and warm (a reload in the same browser), on loopback and on two emulated
// networks. For each: the time from the navigation to the password input accepting typing,
// the page's own answer, the round trips after the page, the requests made and their bytes.
// Run on purpose, never by ctest, on a Release build:
//   WEB_TESTPAGE=build/release/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/page_load.mjs [runs]
// Goal: cold, at most 2 round trips after the page and 500 ms at 150 ms / 1.6 Mbit/s; warm,
// no request for a client file.
import { rmSync } from 'node:fs';
import { launchBrowser } from '../e2e/browser.mjs';
import { startProgram, input } from '../e2e/program.mjs';

const RUNS = Number(process.argv[2] || 5);
const NETWORKS = [
  { name: 'loopback' },
  { name: '40 ms / 20 Mbit/s', latency: 40, mbit: 20 },
  { name: '150 ms / 1.6 Mbit/s', latency: 150, mbit: 1.6 },
];
const PASSWORD = input('mPassword');
// The browser's client files: the code and styles the page runs on, whatever their address.
const CLIENT_FILE = /\/(cgi|c\/[0-9a-f]+)\/.*\.(js|css|svg)$/;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];

// Runs in the page before its own code: notes the moment the password input takes typing,
// there, enabled and the topmost element at its middle (nothing over it).
function watchPassword(selector) {
  const ready = () => {
    const e = document.querySelector(selector);
    if (!e || e.disabled || e.readOnly) return false;
    const r = e.getBoundingClientRect();
    if (!r.width || !r.height) return false;
    return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === e;
  };
  const note = () => {
    if (window.passwordReady || !ready()) return;
    window.passwordReady = performance.timeOrigin + performance.now();
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, attributes: true });
  const frame = () => {
    note();
    if (!window.passwordReady) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

// What the browser asked for, from the DevTools protocol's network events.
class Requests {
  constructor(cdp) {
    this.all = new Map();
    cdp.on('Network.requestWillBeSent', (e) => {
      if (e.redirectResponse) return;
      this.all.set(e.requestId, {
        url: e.request.url, type: e.type, initiator: e.initiator, asked: e.timestamp, sent: e.timestamp,
        wall: e.wallTime * 1000 - e.timestamp * 1000, fromCache: false, bytes: 0,
      });
    });
    const get = (e) => this.all.get(e.requestId);
    cdp.on('Network.requestServedFromCache', (e) => { if (get(e)) get(e).fromCache = true; });
    cdp.on('Network.responseReceived', (e) => {
      const r = get(e);
      if (!r) return;
      r.status = e.response.status;
      r.connection = e.response.connectionId;
      r.fromCache ||= e.response.fromDiskCache || e.response.fromPrefetchCache;
      const t = e.response.timing;
      if (t && t.sendStart >= 0) r.sent = t.requestTime + t.sendStart / 1000;
    });
    cdp.on('Network.loadingFinished', (e) => {
      const r = get(e);
      if (!r) return;
      r.done = e.timestamp;
      r.bytes = e.encodedDataLength;
    });
  }

  clear() {
    this.all.clear();
  }

  // The load up to `readyWall` (ms since the epoch): the page's answer, the requests, the
  // round trips after the page. A request waits for another when the other started it (the
  // page naming a file, a module importing one), when a script started it (the code runs once
  // every module it needs is in), or when it was asked for while the other held the connection
  // it then went on (six connections to a server at most). Only requests answered before the
  // input took typing count for the round trips.
  summary(readyWall) {
    const list = [...this.all.values()];
    const doc = list.find((r) => r.type === 'Document');
    const mono = (wall) => (wall - doc.wall) / 1000;
    const ready = mono(readyWall);
    // The old page's last words (its session's end) are no part of this load.
    const made = list.filter((r) => r.asked >= doc.asked && r.sent <= ready);
    const net = made.filter((r) => !r.fromCache);
    const needed = net.filter((r) => r.done !== undefined && r.done <= ready);
    const byUrl = new Map();
    for (const r of needed) if (!byUrl.has(r.url)) byUrl.set(r.url, r);
    const level = new Map([[doc, 0]]);
    const levelOf = (r) => {
      if (level.has(r)) return level.get(r);
      level.set(r, 1);  // a cycle cannot occur: each step goes back in time
      const from = [];
      const by = initiatorUrl(r.initiator);
      if (by && byUrl.has(by)) from.push(byUrl.get(by));
      if (r.initiator?.type === 'script')
        from.push(...needed.filter((a) => a.type === 'Script' && a.done <= r.sent));
      if (r.connection !== undefined)
        from.push(...needed.filter((a) => a !== r && a.connection === r.connection &&
          r.asked < a.done && a.done <= r.sent));
      const l = 1 + Math.max(0, ...from.filter((a) => a !== r).map(levelOf));
      level.set(r, l);
      return l;
    };
    if (process.env.PAGE_LOAD_CHAIN) {
      for (const r of [doc, ...needed.filter((r) => r !== doc)].sort((a, b) => a.sent - b.sent))
        console.log(`  ${levelOf(r)} ${((r.sent - doc.asked) * 1000).toFixed(0).padStart(5)}-` +
          `${((r.done - doc.asked) * 1000).toFixed(0).padStart(5)} ms conn ${r.connection} ` +
          `${r.initiator?.type} ${new URL(r.url).pathname}`);
      console.log(`  ready ${((ready - doc.asked) * 1000).toFixed(0)} ms`);
    }
    return {
      ready: (ready - doc.asked) * 1000,
      page: doc.done !== undefined ? (doc.done - doc.sent) * 1000 : NaN,
      roundTrips: Math.max(0, ...needed.filter((r) => r !== doc).map(levelOf)),
      requests: made.length,
      network: net.length,
      clientFiles: net.filter((r) => CLIENT_FILE.test(new URL(r.url).pathname)).length,
      kb: needed.reduce((s, r) => s + r.bytes, 0) / 1024,
    };
  }
}

function initiatorUrl(i) {
  if (!i) return null;
  if (i.url) return i.url;
  for (let s = i.stack; s; s = s.parent) if (s.callFrames?.length) return s.callFrames[0].url;
  return null;
}

// One browser, one cold load and one warm reload on the given network.
async function loadTwice(base, network) {
  const { ctx, dir } = await launchBrowser();
  try {
    await ctx.addInitScript(watchPassword, PASSWORD);
    const page = await ctx.newPage();
    const cdp = await ctx.newCDPSession(page);
    await cdp.send('Network.enable');
    if (network.latency) {
      const bytes = (network.mbit * 1e6) / 8;
      await cdp.send('Network.emulateNetworkConditions', {
        offline: false, latency: network.latency, downloadThroughput: bytes, uploadThroughput: bytes,
      });
    }
    const requests = new Requests(cdp);
    const measure = async (go) => {
      requests.clear();
      await go();
      await page.waitForFunction(() => window.passwordReady, null, { timeout: 30000, polling: 10 });
      // It takes typing indeed.
      await page.fill(PASSWORD, '1');
      return requests.summary(await page.evaluate(() => window.passwordReady));
    };
    const cold = await measure(() => page.goto(base, { waitUntil: 'commit' }));
    // Let the browser write its cache, as a phone between two loads does.
    await page.waitForTimeout(1500);
    const warm = await measure(() => page.reload({ waitUntil: 'commit' }));
    await page.close();
    return { cold, warm };
  } finally {
    await ctx.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

function line(kind, network, runs) {
  const m = (k) => median(runs.map((r) => r[k]));
  const lo = Math.min(...runs.map((r) => r.ready)), hi = Math.max(...runs.map((r) => r.ready));
  return `${kind.padEnd(5)} ${network.padEnd(20)} ready ${m('ready').toFixed(0).padStart(5)} ms ` +
    `(${lo.toFixed(0)}-${hi.toFixed(0)}), page ${m('page').toFixed(0).padStart(4)} ms, ` +
    `${m('roundTrips')} round trips after the page, ${m('requests')} requests ` +
    `(${m('network')} to the server, ${m('clientFiles')} for client files), ${m('kb').toFixed(1)} KB`;
}

// Each load has a browser of its own, with an empty cache.
const program = await startProgram({}, { browser: false });
const figures = {};
try {
  for (const network of NETWORKS) {
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await loadTwice(program.base, network));
    figures[network.name] = runs;
    console.log(line('cold', network.name, runs.map((r) => r.cold)));
    console.log(line('warm', network.name, runs.map((r) => r.warm)));
  }
} finally {
  await program.stop();
}

const slow = figures['150 ms / 1.6 Mbit/s'];
const coldReady = median(slow.map((r) => r.cold.ready));
const coldTrips = median(slow.map((r) => r.cold.roundTrips));
const warmFiles = Math.max(...Object.values(figures).flat().map((r) => r.warm.clientFiles));
console.log(`cold at 150 ms / 1.6 Mbit/s: ${coldReady.toFixed(0)} ms, ${coldTrips} round trips after ` +
  `the page (goal 500 ms, 2); warm: ${warmFiles} client files asked (goal 0)`);
