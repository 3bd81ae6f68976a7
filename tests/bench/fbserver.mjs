// A private Firebird server on loopback for benchmarks that measure the program against a
// server over TCP, as restaurants run their back office: the instance of scripts/fbserver.sh
// (its own root folder, settings, security database, lock folder and free port) in a folder
// of the benchmark's own, so neither the checkout's test server nor the machine's is touched.
// It is stopped with the benchmark.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { root } from '../e2e/program.mjs';

const SCRIPT = join(root, 'scripts/fbserver.sh');

// Starts the server in `mode` (Super, SuperClassic or Classic); resolves to { host, user,
// password, data, pid, stop() }, host as the program's settings and isql name it
// ("localhost/port"), data the folder for database files (the server's user owns them).
// halt() stops the server process and resume() starts it again on the same port with the same
// databases, as a server restart does.
export async function startFbServer(mode = 'Super') {
  const dir = mkdtempSync(join(tmpdir(), 'servanto-fbserver-'));
  chmodSync(dir, 0o755); // the server's user reaches it
  const env = { ...process.env, SERVANTO_FBSERVER_STATE: dir, SERVANTO_FBSERVER_MODE: mode };
  const run = (command, stdio = ['ignore', 'pipe', 'inherit']) =>
    execFileSync(SCRIPT, [command], { env, encoding: 'utf8', stdio });
  const remove = () => {
    try {
      run('stop', ['ignore', 'ignore', 'inherit']);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  };
  // Also when the benchmark fails or is stopped: the server must not outlive it.
  const onSignal = (signal) => process.exit(signal === 'SIGINT' ? 130 : 143);
  process.on('exit', remove);
  process.on('SIGINT', onSignal);
  process.on('SIGTERM', onSignal);
  run('start', ['ignore', 'ignore', 'inherit']);
  const s = Object.fromEntries([...run('env').matchAll(/^export (\w+)=(.*)$/gm)].map((m) => [m[1], m[2]]));
  return {
    host: s.SERVANTO_FBSERVER,
    user: 'SYSDBA',
    password: s.SERVANTO_FBSERVER_PASSWORD,
    data: s.SERVANTO_FBSERVER_DATA,
    pid: Number(s.SERVANTO_FBSERVER_PID),
    halt: () => run('halt', ['ignore', 'ignore', 'inherit']),
    resume: () => run('resume', ['ignore', 'ignore', 'inherit']),
    async stop() {
      process.off('exit', remove);
      process.off('SIGINT', onSignal);
      process.off('SIGTERM', onSignal);
      remove();
    },
  };
}
