// Debian's chromium, headless, in a fresh profile, as every browser test starts it: the
// background-networking switches keep it from reaching for hosts this machine cannot see.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

// A phone-sized browser context; `dir` is its profile folder, for the caller to remove.
export async function launchBrowser() {
  const dir = mkdtempSync(join(tmpdir(), 'servanto-chromium-'));
  const ctx = await chromium.launchPersistentContext(dir, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 420, height: 760 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  // What the page's security policy refused counts as an error of the page, as an exception
  // does: a client function that the policy stops would otherwise fail unseen.
  ctx.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy/.test(m.text())) m.page()?.errors?.push(m.text());
  });
  return { ctx, dir };
}
