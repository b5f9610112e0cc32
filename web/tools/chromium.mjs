// Headless Chromium for the page's tests and screenshots: Debian's chromium
// found on PATH (or WENLOX_CHROMIUM), a fresh profile, software WebGL.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export function findChromium() {
  if (process.env.WENLOX_CHROMIUM) return process.env.WENLOX_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('no chromium on PATH (Debian package chromium)');
}

export async function launchBrowser({ width = 1280, height = 760 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'wenlox-view-profile-'));
  // The sandbox cannot start as root; everyone else keeps it.
  const runningAsRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !runningAsRoot,
    viewport: { width, height },
    args: [
      '--disable-gpu',
      '--enable-unsafe-swiftshader',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    timeout: 30000,
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
