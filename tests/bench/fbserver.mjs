// A private Firebird server on loopback for benchmarks that measure the program against a
// server over TCP, as restaurants run their back office: its own root folder (the system's
// files, its own settings and a copy of the security database with SYSDBA's password set here),
// its own lock folder and a free port. The shared test server and the system's are not touched.
// It runs as a child of the benchmark and is stopped with it.
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { engineRoot } from '../e2e/program.mjs';

const SECURITY_DB = '/var/lib/firebird/3.0/system/security3.fdb';
const SERVER = '/usr/sbin/firebird';
const USER = 'SYSDBA';
const PASSWORD = 'burst';

const freePort = () => new Promise((ok, fail) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => {
    const { port } = s.address();
    s.close(() => ok(port));
  });
  s.on('error', fail);
});

const answers = (port) => new Promise((ok) => {
  const c = net.connect(port, '127.0.0.1', () => { c.destroy(); ok(true); });
  c.on('error', () => ok(false));
});

// Starts the server in `mode` (Super, SuperClassic or Classic); resolves to { host, user,
// password, pid, stop() }, host as the program's settings and isql name it ("localhost/port").
export async function startFbServer(mode = 'Super') {
  const dir = mkdtempSync(join(tmpdir(), 'servanto-fbserver-'));
  const port = await freePort();
  const security = join(dir, 'security3.fdb');
  copyFileSync(SECURITY_DB, security);
  const root = engineRoot(dir, mode, {
    conf: { RemoteServicePort: port, RemoteBindAddress: 'localhost', SecurityDatabase: security },
    files: { 'databases.conf': `security.db = ${security}\n{\n\tRemoteAccess = false\n}\n` },
  });
  const lock = join(dir, 'lock');
  mkdirSync(lock);
  const env = { ...process.env, FIREBIRD: root, FIREBIRD_LOCK: lock };
  // The server is not running yet: the security database is opened directly.
  execFileSync('isql-fb', ['-q', '-user', USER, security],
    { input: `create or alter user ${USER} password '${PASSWORD}';\n`, env, stdio: ['pipe', 'ignore', 'inherit'] });
  const server = spawn(SERVER, [], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  // Also when the benchmark fails or is stopped: the server must not outlive it.
  const onExit = () => {
    server.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
  };
  const onSignal = (signal) => process.exit(signal === 'SIGINT' ? 130 : 143);
  process.on('exit', onExit);
  process.on('SIGINT', onSignal);
  process.on('SIGTERM', onSignal);
  for (let i = 0; !(await answers(port)); i++) {
    if (server.exitCode !== null || i === 100) {
      server.kill('SIGKILL');
      throw new Error(`Firebird server on port ${port} did not start`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    host: `localhost/${port}`,
    user: USER,
    password: PASSWORD,
    pid: server.pid,
    async stop() {
      process.off('exit', onExit);
      process.off('SIGINT', onSignal);
      process.off('SIGTERM', onSignal);
      if (server.exitCode === null) {
        server.kill('SIGTERM');
        await new Promise((r) => server.once('exit', r));
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
