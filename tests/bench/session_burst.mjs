// Sessions in bulk against the real program on the demo database, run on purpose (never by
// ctest) on a Release build:
//   WEB_TESTPAGE=build/release/tests/web/web_testpage node tests/bench/session_burst.mjs
// 1. 200 simultaneous page loads (a page each, on a connection of its own): the time until the
//    page shell is answered (with the login form once the session's worker has made its module
//    and database attachment, or without it, showing the loading text, when that takes longer
//    than the layer's ShellWait; goal: p99 <= 1 s) and until the login form is there, sessions
//    created per second, resident memory before, at the peak and 60 s after; each page then
//    calls back, half of them are closed (the beacon) and half left to time out.
// 2. 5 000 sessions, 200 at a time: each page signs a waiter in, waits for the main menu and
//    goes, closed or left to time out by turns; resident memory at start, at the peak and once
//    the sessions have ended (goal: within 100 MB of the start).
// BURST_PAGES and BURST_SESSIONS change the sizes; BURST_PHASES=1 or 2 runs one phase.
// BURST_DB=server puts the database on a private Firebird server on loopback (tests/bench/fbserver.mjs)
// that the program reaches over TCP; its resident memory is reported too. An isql stays attached
// meanwhile, as the back office's other clients are: a server closes a database at its last
// detachment, and the attachments that come while the next one opens it wait about a second.
import { spawn } from 'node:child_process';
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram } from '../e2e/program.mjs';
import { startFbServer } from './fbserver.mjs';

const PAGES = Number(process.env.BURST_PAGES || 200);
const SESSIONS = Number(process.env.BURST_SESSIONS || 5000);
const WAVE = 200;
const PHASES = (process.env.BURST_PHASES || '1,2').split(',').map(Number);
const ON_SERVER = process.env.BURST_DB === 'server';
// The engine's mode: Classic as the test suites run it (a cache and an initialisation of the
// database per attachment), or Super (one of each for the process); on a server, also
// SuperClassic (a cache per attachment, one process), and Super unless named.
const SERVER_MODE = process.env.BURST_SERVER_MODE || (ON_SERVER ? 'Super' : 'Classic');
const SESSION_TIMEOUT_MS = 10000;
const PASSWORD = '5551234';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (a, p) => {
  const s = [...a].sort((x, y) => x - y);
  return s[Math.min(s.length - 1, Math.ceil(s.length * p / 100) - 1)];
};
const mb = (kb) => (kb / 1024).toFixed(0);

// Resident memory and threads of the program, sampled every 50 ms; `peak` since the last reset.
class Meter {
  constructor(pid) {
    this.pid = pid;
    this.peak = { rss: 0, threads: 0 };
    this.timer = setInterval(() => this.sample(), 50);
  }
  now() {
    const s = readFileSync(`/proc/${this.pid}/status`, 'utf8');
    return { rss: Number(/VmRSS:\s+(\d+)/.exec(s)[1]), threads: Number(/Threads:\s+(\d+)/.exec(s)[1]) };
  }
  sample() {
    try {
      const n = this.now();
      this.peak.rss = Math.max(this.peak.rss, n.rss);
      this.peak.threads = Math.max(this.peak.threads, n.threads);
    } catch { /* the program has gone */ }
  }
  reset() { this.peak = this.now(); }
  stop() { clearInterval(this.timer); }
}

// The program's own count: every end is logged with the sessions still running.
function endedInLog(program) {
  const log = readFileSync(join(program.dir, 'servanto.log'), 'utf8');
  return (log.match(/Session ended \(/g) || []).length;
}
async function waitEnded(program, n, limitMs) {
  const t0 = performance.now();
  while (endedInLog(program) < n && performance.now() - t0 < limitMs) await sleep(200);
  return endedInLog(program);
}

// One phone's page: a connection of its own for the page request, then polls and events on a
// kept-alive one, as a browser has them.
class Page {
  constructor(port) {
    this.port = port;
    this.agent = new http.Agent({ keepAlive: true, maxSockets: 2 });
    this.applied = 0;
    this.seq = 0;
    this.names = new Map();
  }
  request(method, path, body, agent = this.agent) {
    return new Promise((ok, fail) => {
      const headers = body ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) } : {};
      const req = http.request({ host: '127.0.0.1', port: this.port, method, path, headers, agent }, (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d) => { text += d; });
        res.on('end', () => ok({ status: res.statusCode, text }));
      });
      req.on('error', fail);
      req.end(body);
    });
  }
  // The page request; the time until its shell is whole, in ms.
  async load() {
    this.t0 = performance.now();
    const r = await this.request('GET', '/', null, false);
    this.ms = performance.now() - this.t0;
    this.status = r.status;
    if (r.status === 200) {
      // The page may bring its first operations (the login form) with its settings.
      const cfg = JSON.parse(/<script id="cfg" type="application\/json">(.*?)<\/script>/s.exec(r.text)[1]);
      this.sid = cfg.sid;
      this.apply(cfg.ops || []);
      this.formByPoll = !(cfg.ops || []).length;
    }
    return this;
  }
  apply(ops) {
    for (const op of ops) {
      this.applied = op.n;
      if (op.op === 'new') this.file(op.c);
    }
  }
  // The poll a page keeps waiting at the server; it calls the page back.
  callBack() {
    this.request('GET', `/s/${this.sid}/poll?ack=${this.applied}`).catch(() => {});
  }
  // Polls until an operation shows the named component (the page's controls are filed by name).
  async pollFor(name) {
    while (!this.names.has(name)) {
      const r = await this.request('GET', `/s/${this.sid}/poll?ack=${this.applied}`);
      const j = JSON.parse(r.text);
      if (j.expired || r.status !== 200) throw new Error(`session ${this.sid} gone while waiting for ${name}`);
      this.apply(j.ops);
    }
    return this.names.get(name);
  }
  file(c) {
    if (c.name) this.names.set(c.name, c.id);
    for (const ch of c.ch || []) this.file(ch);
  }
  async signIn() {
    const password = await this.pollFor('mPassword');
    const button = this.names.get('BLogin');
    const ev = { seq: ++this.seq, id: button, type: 'click', args: {}, vals: { [password]: PASSWORD } };
    const r = await this.request('POST', `/s/${this.sid}/ev`, JSON.stringify({ ev: [ev] }));
    if (r.status !== 200) throw new Error(`sign-in refused: ${r.status} ${r.text}`);
    await this.pollFor('MainmForm');
  }
  // Closed: the beacon of a discarded page. Otherwise the page just stops asking.
  async go(closed) {
    if (closed) await this.request('POST', `/s/${this.sid}/end`);
    this.agent.destroy();
  }
}

// Runs `work` on a freshly started program, its meter reset and the memory at the start taken.
async function onProgram(work) {
  const { program, port, meter, holder } = await start();
  const server = fbServer && new Meter(fbServer.pid);
  try {
    const before = meter.now();
    meter.reset();
    server?.reset();
    const r = await work({ program, port, meter, before, server });
    if (server) {
      console.log(`  the server's resident memory (${SERVER_MODE}${SERVER_MODE === 'Classic' ? ', its listener' : ''}): ` +
        `peak ${mb(server.peak.rss)} MB (${server.peak.threads} threads), at the end ${mb(server.now().rss)} MB`);
    }
    return r;
  } finally {
    meter.stop();
    server?.stop();
    if (holder) {
      holder.stdin.end();
      await new Promise((r) => holder.once('exit', r));
    }
    await program.stop();
  }
}

async function start() {
  // Every page comes from loopback: one address may hold them all before they sign in.
  const program = await startProgram({ extra: { SessionTimeout: SESSION_TIMEOUT_MS, MaxSessions: 2000,
    MaxSignInPagesPerAddress: 2000 } },
    ON_SERVER ? { browser: false, dbServer: fbServer } : { browser: false, serverMode: SERVER_MODE });
  const port = Number(new URL(program.base).port);
  const holder = fbServer && await attachHolder(program);
  // One page first: the engine's shared files and the database's first pages are read once.
  const warm = await new Page(port).load();
  await warm.signIn();
  await warm.go(true);
  await waitEnded(program, 1, 5000);
  await sleep(1000);
  return { program, port, meter: new Meter(program.server.pid), holder };
}

// An isql attached to the program's database until its input ends.
async function attachHolder(program) {
  const isql = spawn('isql-fb', ['-q', '-user', fbServer.user, program.dbName()],
    { env: program.dbEnv(), stdio: ['pipe', 'pipe', 'inherit'] });
  isql.stdin.write('select 1 from rdb$database;\n');
  await new Promise((ok, fail) => {
    isql.stdout.once('data', ok);
    isql.once('exit', (c) => fail(new Error(`isql exited ${c}`)));
  });
  isql.stdout.resume();
  return isql;
}

const pageLoads = () => onProgram(async ({ program, port, meter, before }) => {
  const t0 = performance.now();
  // Each page shows its login form (brought by the page, or by the poll that follows a page
  // answered while its session was still being made) and calls back as a page does; then half
  // are closed and half left to time out.
  const pages = await Promise.all(Array.from({ length: PAGES }, async () => {
    const p = await new Page(port).load();
    if (p.status === 200) {
      await p.pollFor('mPassword');
      p.formMs = performance.now() - p.t0;
    }
    return p;
  }));
  const took = (performance.now() - t0) / 1000;
  const ok = pages.filter((p) => p.status === 200);
  for (const p of ok) p.callBack();
  await sleep(200);
  const burstEnd = performance.now();
  await Promise.all(ok.map((p, i) => p.go(i % 2 === 0)));
  const peak = { ...meter.peak };
  const ended = await waitEnded(program, 1 + ok.length, 60000);
  await sleep(Math.max(0, 60000 - (performance.now() - burstEnd)));
  const after = meter.now();
  const ms = ok.map((p) => p.ms);
  console.log(`${PAGES} simultaneous page loads: ${ok.length} answered` +
    (ok.length < PAGES ? ` (${PAGES - ok.length} refused: ${[...new Set(pages.map((p) => p.status))]})` : ''));
  console.log(`  until the page shell is answered: median ${pct(ms, 50).toFixed(0)} ms, p99 ` +
    `${pct(ms, 99).toFixed(0)} ms, max ${Math.max(...ms).toFixed(0)} ms (goal: p99 <= 1000 ms)`);
  const formMs = ok.map((p) => p.formMs);
  const byPoll = ok.filter((p) => p.formByPoll).length;
  console.log(`  until the login form is there: median ${pct(formMs, 50).toFixed(0)} ms, p99 ` +
    `${pct(formMs, 99).toFixed(0)} ms, max ${Math.max(...formMs).toFixed(0)} ms ` +
    `(${byPoll} of ${ok.length} pages got it by poll)`);
  console.log(`  sessions created: ${(ok.length / took).toFixed(0)} per second (${ok.length} in ${took.toFixed(2)} s)`);
  console.log(`  resident memory: before ${mb(before.rss)} MB (${before.threads} threads), ` +
    `peak ${mb(peak.rss)} MB (${peak.threads} threads), 60 s after ${mb(after.rss)} MB ` +
    `(${after.threads} threads; ${ended - 1} of ${ok.length} sessions ended)`);
  return { p99: pct(ms, 99) };
});

const burst = () => onProgram(async ({ program, port, meter, before }) => {
  const t0 = performance.now();
  let refused = 0, failed = 0, made = 0;
  for (let done = 0; done < SESSIONS; done += WAVE) {
    const n = Math.min(WAVE, SESSIONS - done);
    await Promise.all(Array.from({ length: n }, async (_, i) => {
      const p = await new Page(port).load();
      if (p.status !== 200) { refused++; return; }
      made++;
      try {
        await p.signIn();
      } catch (e) {
        failed++;
        if (failed === 1) console.log(`  first failure: ${e.message}`);
      }
      await p.go((done + i) % 2 === 0);
    }));
  }
  const took = (performance.now() - t0) / 1000;
  const peak = { ...meter.peak };
  const ended = await waitEnded(program, 1 + made, 120000);
  const endedAt = performance.now();
  // Ended sessions wait a while for their page to fetch the end; then they are dropped.
  await sleep(35000);
  const settled = meter.now();
  await sleep(Math.max(0, 60000 - (performance.now() - endedAt)));
  const later = meter.now();
  console.log(`${SESSIONS} sessions, ${WAVE} at a time, each signing in: ${made} made in ${took.toFixed(1)} s ` +
    `(${(made / took).toFixed(0)} per second), ${refused} refused, ${failed} failed to sign in`);
  console.log(`  resident memory: start ${mb(before.rss)} MB (${before.threads} threads), ` +
    `peak ${mb(peak.rss)} MB (${peak.threads} threads), sessions ended + 35 s ${mb(settled.rss)} MB ` +
    `(${settled.threads} threads), + 60 s ${mb(later.rss)} MB; ${ended - 1} of ${made} ended`);
  console.log(`  left after the burst: ${mb(later.rss - before.rss)} MB (goal: within 100 MB of the start)`);
  return { left: (later.rss - before.rss) / 1024 };
});

const fbServer = ON_SERVER ? await startFbServer(SERVER_MODE) : null;
if (fbServer) console.log(`database on a Firebird server (${SERVER_MODE}) at ${fbServer.host}, over TCP`);
const results = {};
try {
  if (PHASES.includes(1)) results.pages = await pageLoads();
  if (PHASES.includes(2)) results.burst = await burst();
} finally {
  await fbServer?.stop();
}
console.log('session burst: ' +
  (results.pages ? `page shell p99 ${results.pages.p99.toFixed(0)} ms` : '') +
  (results.pages && results.burst ? ', ' : '') +
  (results.burst ? `memory left after ${SESSIONS} sessions ${results.burst.left.toFixed(0)} MB` : ''));
