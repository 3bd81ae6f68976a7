// Holds the server's connection limit plus 600 idle connections and measures, meanwhile, a
// waiter's page load and sign-in in chromium and the server's CPU. Run on purpose, never by
// ctest, on a Release build:
//   WEB_TESTPAGE=build/release/tests/web/web_testpage CHROMIUM=/usr/bin/chromium \
//     node tests/bench/connection_flood.mjs
// Goal: a sign-in under 1 s and no busy core while the connections are held.
import net from 'node:net';
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startProgram, signIn } from '../e2e/program.mjs';

const EXTRA = 600;
const ROUNDS = 3;

// Our own sockets need descriptors too: run again with the soft limit at the hard one.
if (!process.env.FLOOD_RAISED) {
  const me = fileURLToPath(import.meta.url);
  const r = spawnSync('sh', ['-c', 'ulimit -n "$(ulimit -Hn)" && exec "$0" "$1"', process.execPath, me],
    { stdio: 'inherit', env: { ...process.env, FLOOD_RAISED: '1' } });
  process.exit(r.status ?? 1);
}

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const cpuTicks = (pid) => {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(f[11]) + Number(f[12]);  // utime + stime
};
const rssMb = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

// The share of one core the server used while `work` ran.
async function cpuDuring(pid, work) {
  const t0 = performance.now(), c0 = cpuTicks(pid);
  const result = await work();
  const seconds = (performance.now() - t0) / 1000;
  return { result, cpu: (cpuTicks(pid) - c0) / ticksPerSecond / seconds * 100 };
}

// A waiter opens the page and signs in; the two times in ms.
async function signInTimes(program) {
  const page = await program.ctx.newPage();
  const t0 = performance.now();
  await page.goto(program.base);
  await page.waitForSelector('[data-name="BLogin"] .btn-text:not(:text-is("enter"))');
  const t1 = performance.now();
  await signIn(page, '5551234');
  const t2 = performance.now();
  await page.close();
  return { load: t1 - t0, signIn: t2 - t1 };
}

async function rounds(program) {
  const all = [];
  for (let i = 0; i < ROUNDS; i++) all.push(await signInTimes(program));
  return all;
}

// Opens `n` connections that never send a byte; counts those the server closes.
async function hold(port, n) {
  const sockets = [];
  const state = { open: 0, closedByServer: 0, failed: 0 };
  for (let i = 0; i < n; i += 500) {
    const batch = [];
    for (let j = i; j < Math.min(n, i + 500); j++) {
      batch.push(new Promise((done) => {
        const s = net.connect(port, '127.0.0.1');
        sockets.push(s);
        s.once('connect', () => { state.open++; done(); });
        s.once('error', () => { state.failed++; done(); });
        s.once('close', () => { if (!s.destroyedByUs) { state.open--; state.closedByServer++; } });
      }));
    }
    await Promise.all(batch);
  }
  return {
    state,
    release() {
      for (const s of sockets) { s.destroyedByUs = true; s.destroy(); }
    },
  };
}

const program = await startProgram();
try {
  const pid = program.server.pid;
  const port = Number(new URL(program.base).port);
  const line = readFileSync(join(program.dir, 'servanto.log'), 'utf8').split('\r\n')
    .find((l) => l.includes('Connections: at most'));
  const limit = Number(/at most (\d+)/.exec(line)[1]);
  console.log(`server: ${line.split('\t').pop()}`);

  await signInTimes(program);  // the first one reads the database's pages into memory
  const quiet = await cpuDuring(pid, () => rounds(program));
  const idleBefore = await cpuDuring(pid, () => sleep(3000));
  const rssBefore = rssMb(pid);

  const t0 = performance.now();
  const flood = await hold(port, limit + EXTRA);
  console.log(`held ${limit + EXTRA} idle connections in ${((performance.now() - t0) / 1000).toFixed(1)} s ` +
    `(${flood.state.failed} refused by the system)`);
  await sleep(1000);
  const held = await cpuDuring(pid, () => sleep(5000));
  const busy = await cpuDuring(pid, () => rounds(program));
  const { open, closedByServer } = flood.state;
  const rss = rssMb(pid);
  flood.release();

  const fmt = (r) => `page ${median(r.map((x) => x.load)).toFixed(0)} ms, sign-in ${median(r.map((x) => x.signIn)).toFixed(0)} ms ` +
    `(worst ${Math.max(...r.map((x) => x.load + x.signIn)).toFixed(0)} ms for both)`;
  console.log(`quiet server: ${fmt(quiet.result)}; CPU ${quiet.cpu.toFixed(0)} % of a core meanwhile, ` +
    `idle ${idleBefore.cpu.toFixed(1)} %`);
  console.log(`with the connections held: ${fmt(busy.result)}; CPU ${busy.cpu.toFixed(0)} % of a core meanwhile`);
  console.log(`holding them idle for 5 s: CPU ${held.cpu.toFixed(1)} % of a core; ` +
    `${open} still open, ${closedByServer} closed by the server to make room; ` +
    `server RSS ${rss.toFixed(0)} MB (${rssBefore.toFixed(0)} MB before)`);
} finally {
  await program.stop();
}
