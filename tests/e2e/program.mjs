// The real program for browser tests: copied into a folder of its own with its settings file,
// a fresh demo database and a spool folder for its print jobs, started on a free port, and
// the page helpers every screen suite uses.
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// The harness names the test page; the program sits at the top of the same build folder.
export const build = resolve(dirname(process.env.WEB_TESTPAGE), '../..');

// Starts the program and a browser. `ini` gives the first settings (see Program.settings);
// `browser: false` starts the program alone, for clients that speak HTTP themselves.
// `serverMode` names the embedded engine's mode (see engineRoot). `dbServer` ({ host, user,
// password }, host as "localhost/3057") puts the database on a Firebird server instead, reached
// over TCP as a restaurant's back office is.
export async function startProgram(ini = {}, { browser = true, serverMode = 'Classic', dbServer } = {}) {
  const p = new Program();
  p.dbServer = dbServer;
  await p.start(ini, browser, serverMode);
  return p;
}

export class Program {
  async start(ini, browser = true, serverMode = 'Classic') {
    this.dir = mkdtempSync(join(tmpdir(), 'servanto-e2e-'));
    // On a server the file sits in the server's folder: the server's user must own it.
    this.db = this.dbServer ? join(this.dbServer.data, `${basename(this.dir)}.fdb`) : join(this.dir, 'demo.fdb');
    this.spool = join(this.dir, 'spool');
    mkdirSync(this.spool);
    copyFileSync(join(build, 'servanto'), join(this.dir, 'servanto'));
    execFileSync('chmod', ['+x', join(this.dir, 'servanto')]);
    symlinkSync(join(build, 'cgi'), join(this.dir, 'cgi'));
    symlinkSync(join(build, 'POSReports'), join(this.dir, 'POSReports'));
    execFileSync(join(root, 'db/create-db.sh'), [this.dbName()], { stdio: 'ignore', env: this.dbEnv() });
    this.settings(ini);
    this.engine = engineRoot(this.dir, serverMode);
    this.server = spawn(join(this.dir, 'servanto'), [`--print-spool=${this.spool}`], {
      stdio: ['ignore', 'pipe', 'inherit'],
      env: { ...process.env, FIREBIRD: this.engine, LSAN_OPTIONS: `suppressions=${join(root, 'tests/lsan.supp')}` },
    });
    const port = await new Promise((ok, fail) => {
      let out = '';
      this.server.stdout.on('data', (d) => {
        out += d;
        const m = /Serving on port (\d+)/.exec(out);
        if (m) ok(m[1]);
      });
      this.server.once('exit', (c) => fail(new Error('server exited ' + c)));
    });
    this.base = `http://127.0.0.1:${port}/`;
    if (browser) ({ ctx: this.ctx, dir: this.browserDir } = await launchBrowser());
  }

  async stop() {
    await this.ctx?.close();
    for (const c of this.contexts ?? []) await c.close().catch(() => {});
    if (this.server && this.server.exitCode === null) {
      this.server.kill('SIGTERM');
      await new Promise((r) => this.server.once('exit', r));
    }
    if (this.dbServer) rmSync(this.db, { force: true });
    for (const d of [this.dir, this.browserDir, ...(this.extraDirs ?? [])]) {
      if (d) rmSync(d, { recursive: true, force: true });
    }
  }

  // The settings that sessions started from now on read. `terminal`, `depot` and `app` have
  // short names; `extra` adds "POS Setting" keys as they are ({ ShowDialog: 0 }).
  settings({ terminal = 'kassa 1', depot = 1, app = 'velmora', extra = {} } = {}) {
    const s = this.dbServer;
    writeFileSync(join(this.dir, 'servanto.ini'), [
      '[Database Setting]',
      ...(s ? ['Protocol=3', `Server=${s.host}`, `DataBase=${this.db}`, 'CodePage=UTF8', `UserName=${s.user}`,
        `Password=${s.password}`] : ['Protocol=0', `DataBase=${this.db}`, 'CodePage=UTF8', 'UserName=SYSDBA']),
      '', '[POS Setting]', 'Port=0', `Vlm_terminal_name=${terminal}`,
      `POS_IDDepot=${depot}`, `POSLumexVelmora=${app}`,
      ...Object.entries(extra).map(([k, v]) => `${k}=${v}`), ''].join('\n'));
  }

  // Runs SQL on the program's database (a second attachment through the embedded engine),
  // also while the program's sessions have it open. The statements end with ";"; what isql
  // prints comes back.
  isql(sql) {
    return execFileSync('isql-fb', ['-q', '-user', this.dbServer?.user ?? 'SYSDBA', '-ch', 'UTF8', this.dbName()],
      { input: sql + '\ncommit;\n', encoding: 'utf8', env: { ...this.dbEnv(), FIREBIRD: this.engine } });
  }

  // The database as isql names it: the file, or the server's host before it.
  dbName() {
    return this.dbServer ? `${this.dbServer.host}:${this.db}` : this.db;
  }

  dbEnv() {
    const s = this.dbServer;
    return s ? { ...process.env, ISC_USER: s.user, ISC_PASSWORD: s.password } : process.env;
  }

  // The first row of a select as { COLUMN: text } (isql's texts: "<null>", "12.500").
  row(sql) {
    const r = {};
    for (const line of this.isql(`set list on;\n${sql}`).split('\n')) {
      const m = /^(\S+)\s+(.*)$/.exec(line.trim());
      if (m) r[m[1]] = m[2].trim();
    }
    return r;
  }

  // The names of the spooled print jobs.
  jobs() {
    return readdirSync(this.spool).filter((f) => f.endsWith('.pdf')).sort();
  }

  // A second browser context (another phone), closed with the program.
  async newContext() {
    const { ctx, dir } = await launchBrowser();
    (this.contexts ??= []).push(ctx);
    (this.extraDirs ??= []).push(dir);
    return ctx;
  }

  // A fresh page on the login screen, with these cookies only.
  async open(cookies = [], viewport, ctx = this.ctx) {
    await ctx.clearCookies();
    if (cookies.length) {
      await ctx.addCookies(cookies.map(([name, value]) => ({ name, value, url: this.base })));
    }
    const page = await ctx.newPage();
    if (viewport) await page.setViewportSize(viewport);
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(e.message));
    await page.goto(this.base);
    await page.waitForSelector(`${sel('BLogin')} .btn-text:not(:text-is("enter"))`);
    return page;
  }
}

// The embedded engine's root folder for the program and the test's isql: the system's, with
// the classic server mode, in which two processes may have one database file open (the
// default mode, Super, locks the file to the first process). `conf` adds settings to
// firebird.conf; `files` are written in the folder instead of the system's.
export function engineRoot(dir, serverMode = 'Classic', { name = 'firebird', conf = {}, files = {} } = {}) {
  const system = process.env.FIREBIRD || '/usr/lib/x86_64-linux-gnu/firebird/3.0';
  const own = join(dir, name);
  mkdirSync(own);
  for (const f of readdirSync(system)) {
    if (f !== 'firebird.conf' && !(f in files)) symlinkSync(join(system, f), join(own, f));
  }
  for (const [f, text] of Object.entries(files)) writeFileSync(join(own, f), text);
  const base = existsSync(join(system, 'firebird.conf')) ? readFileSync(join(system, 'firebird.conf'), 'utf8') : '';
  const lines = Object.entries({ ServerMode: serverMode, ...conf }).map(([k, v]) => `${k} = ${v}\n`);
  writeFileSync(join(own, 'firebird.conf'), `${base}\n${lines.join('')}`);
  return own;
}

export const sel = (name) => `[data-name="${name}"]`;
// A control of a form, by their names.
export const inForm = (form, name) => `${sel(form)} ${sel(name)}`;
export const input = (name) => `${sel(name)} .field-input`;
export const text = (page, s) => page.locator(s).first().textContent();

export async function signIn(page, password) {
  await page.fill(input('mPassword'), password);
  await page.click(sel('BLogin'));
  await page.waitForSelector(`${sel('MainmForm')}`);
}

// From the main menu through the hall plan to the table named `caption`, on the order screen.
export async function openTable(page, caption) {
  await page.click(`${sel('MainmForm')} ${sel('UnimBitBtn1')}`);
  await page.waitForSelector(`${sel('mdlTables')}:visible`);
  await settled(page);
  await page.click(`${sel('HallScr100')} .btn:has(.btn-text:text-is("${caption}"))`);
  await page.waitForSelector(`${sel('mdlSale')}:visible`);
  await settled(page);
}

// The text of the message box in front, which is then closed.
export async function message(page) {
  await page.waitForSelector('.msgbox .msg-text');
  const t = await text(page, '.msgbox .msg-text');
  await page.click('.msgbox .btn');
  await page.waitForSelector('.msgbox', { state: 'detached' });
  return t;
}

// Waits until the server has nothing more in flight for the page.
export const settled = (page) =>
  page.waitForFunction(() => !document.body.classList.contains('busy'));

// Waits until the form's goods search text has the focus and takes typing.
export async function searchReady(page, form) {
  await page.waitForFunction((f) => {
    const e = document.activeElement;
    return e && e.closest(`[data-name="${f}"]`) && e.closest('[data-name="SearchText"]') && !e.readOnly;
  }, form);
}

// A scanner: the code typed at once and Enter, into the form's focused search text.
export async function scan(page, form, code) {
  await searchReady(page, form);
  await page.keyboard.type(code);
  await page.keyboard.press('Enter');
  await settled(page);
}
