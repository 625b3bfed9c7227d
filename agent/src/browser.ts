// The agent's browser: Debian's Chromium driven by playwright-core, launched
// fresh (its own temporary profile) with background traffic switched off and
// with its sandbox, which Chromium cannot use when run as root.

import type { Browser, BrowserContext } from 'playwright-core';
import type { Trust } from './trust.js';
import type { JobSiteTable } from './job_sites.js';
import type { StorageState } from './storage_state.js';
import { log } from './log.js';
import shared from './shared.json' with { type: 'json' };

// The client's sign-in windows present the same identity: the board ties its
// session to the client that signed in, and headless Chromium's own user agent
// names itself "HeadlessChrome".
export const BROWSER_IDENTITY = {
  user_agent: shared.browser.user_agent,
  languages: shared.browser.languages,
};

const CHROMIUM = process.env.TOLVO_CHROMIUM_PATH || '/usr/bin/chromium';

const BASE_ARGS = [
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
  '--disable-quic',
];

export interface BrowserSetup {
  sites: JobSiteTable;
  trust: Trust | null;
}

// Tests and machines without a display run it headless; a sign-in needs a window.
export function headless_wanted(for_sign_in: boolean): boolean {
  if (process.env.TOLVO_HEADLESS === '1') return true;
  if (!for_sign_in) return true;
  return !process.env.DISPLAY && !process.env.WAYLAND_DISPLAY;
}

export async function launch_browser(setup: BrowserSetup, headless: boolean): Promise<Browser> {
  // The languages as launch options, not the context's locale: that one sets a
  // navigation's Accept-Language apart from its other requests'.
  const args = [
    ...BASE_ARGS,
    `--lang=${BROWSER_IDENTITY.languages[0]}`,
    `--accept-lang=${BROWSER_IDENTITY.languages.join(',')}`,
  ];
  // Chromium pins the test certificate by its key; the context guard below
  // keeps that trust to the table's hosts.
  if (setup.trust) args.push(`--ignore-certificate-errors-spki-list=${setup.trust.spki_sha256}`);
  // Loaded on first use: the library takes seconds to load, and test-mode runs never need it.
  const { chromium } = await import('playwright-core');
  const as_root = process.getuid?.() === 0;
  const launch = (sandbox: boolean) =>
    chromium.launch({
      executablePath: CHROMIUM,
      headless,
      args,
      chromiumSandbox: sandbox,
      timeout: 60_000,
    });
  if (as_root) return launch(false);
  try {
    return await launch(true);
  } catch (e) {
    // A system without user namespaces or the setuid helper cannot sandbox at all.
    if (!/sandbox/i.test(String((e as Error).message))) throw e;
    log('Chromium cannot start its sandbox here; starting it without:', e);
    return launch(false);
  }
}

export async function new_context(
  browser: Browser,
  setup: BrowserSetup,
  state?: StorageState,
): Promise<BrowserContext> {
  const context = await browser.newContext({
    userAgent: BROWSER_IDENTITY.user_agent,
    ...(state ? { storageState: { cookies: state.cookies, origins: [] } } : {}),
  });
  context.setDefaultTimeout(30_000);
  context.setDefaultNavigationTimeout(45_000);
  if (setup.trust) {
    // With a test certificate the browser talks to the table's hosts only.
    await context.route('**/*', async (route) => {
      let host = '';
      try {
        const u = new URL(route.request().url());
        if (u.protocol === 'data:' || u.protocol === 'blob:' || u.protocol === 'about:') {
          await route.continue();
          return;
        }
        host = u.hostname;
      } catch {
        // unparsable: refused below
      }
      if (host && setup.sites.host_allowed(host)) await route.continue();
      else await route.abort('blockedbyclient');
    });
  }
  return context;
}
