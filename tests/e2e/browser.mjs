// Debian's chromium, headless, in a fresh profile, as every browser test starts it: the
// background-networking switches keep it from reaching for hosts this machine cannot see.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// A phone-sized browser context; `dir` is its profile folder, for the caller to remove.
export async function launchBrowser() {
  const dir = mkdtempSync(join(tmpdir(), 'servanto-chromium-'));
  const ctx = await chromium.launchPersistentContext(dir, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 420, height: 760 },
    args: ARGS,
  });
  // What the page's security policy refused counts as an error of the page, as an exception
  // does: a client function that the policy stops would otherwise fail unseen.
  ctx.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy/.test(m.text())) m.page()?.errors?.push(m.text());
  });
  return { ctx, dir };
}

// One browser for many phones, each a context of its own (`browser.newContext()`): benchmarks
// with hundreds of waiters, for which a browser process each is too heavy.
export function launchSharedBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [...ARGS, '--disable-renderer-backgrounding', '--disable-background-timer-throttling'],
  });
}

// The page of every control kind (web_testpage, named by WEB_TESTPAGE) and a browser for it;
// `stop` ends both.
export async function startTestPage() {
  const server = spawn(process.env.WEB_TESTPAGE, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    server.stdout.once('data', (d) => resolve(String(d).trim()));
    server.once('exit', (c) => reject(new Error('test page exited ' + c)));
  });
  const { ctx, dir } = await launchBrowser().catch((e) => {
    server.kill('SIGTERM');
    throw e;
  });
  return {
    base: `http://127.0.0.1:${port}/`,
    ctx,
    async stop() {
      await ctx.close();
      server.kill('SIGTERM');
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
