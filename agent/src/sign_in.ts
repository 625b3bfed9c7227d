// "connect" (is the stored session still signed in?) and "auth_start" (one
// browser with a tab per site for the user to sign in, then the site's
// cookies written as its storage-state file in the client's format).

import type { Browser, Page } from 'playwright-core';
import { emit, emit_error } from './events.js';
import type { BrowserSetup } from './browser.js';
import { headless_wanted, launch_browser, new_context } from './browser.js';
import type { JobSite } from './job_sites.js';
import { log } from './log.js';
import { LoadFailed, load_page, plain_error_words } from './page_load.js';
import { Pacer } from './pacing.js';
import { session_shown } from './sign_in_rule.js';
import {
  export_cookies,
  read_storage_state,
  storage_state_path,
  write_storage_state,
} from './storage_state.js';

// Candidate files for a site: its own, then those of keys sharing its window
// (the board's generic key and its Russian domain key sign in the same way).
export function session_files(dir: string, site: JobSite, setup: BrowserSetup): string[] {
  const out = [storage_state_path(dir, site.key)];
  for (const r of setup.sites.rows) {
    if (r !== site && r.window_label === site.window_label)
      out.push(storage_state_path(dir, r.key));
  }
  return out;
}

export function load_session(dir: string, site: JobSite, setup: BrowserSetup) {
  let first: ReturnType<typeof read_storage_state> | undefined;
  for (const path of session_files(dir, site, setup)) {
    const s = read_storage_state(path, site);
    if (s.ok) return s;
    first ??= s;
  }
  return first!;
}

async function settle(page: Page): Promise<void> {
  await page.waitForLoadState('networkidle', { timeout: 5_000 }).catch(() => undefined);
}

export async function connect(setup: BrowserSetup, key: string, dir: string): Promise<void> {
  const site = setup.sites.find(key);
  if (!site) {
    emit_error(`площадка не поддерживается: ${key}`);
    return;
  }
  const session = load_session(dir, site, setup);
  if (!session.ok) {
    log(`connect ${key}: ${session.why}`);
    emit({ type: 'auth_required', platform: key });
    return;
  }
  let browser: Browser | undefined;
  try {
    browser = await launch_browser(setup, true);
    const context = await new_context(browser, setup, session.state);
    const page = await context.newPage();
    const spec = { site: key, what: 'страница входа' };
    await load_page(page, site.sign_in_url, spec, new Pacer());
    await settle(page);
    const ok = await session_shown(page, site);
    log(`connect ${key}: landed on ${page.url()}, ${ok ? 'signed in' : 'signed out'}`);
    emit({ type: ok ? 'auth_ok' : 'auth_required', platform: key });
  } catch (e) {
    log(`connect ${key} failed:`, e);
    emit_error(
      e instanceof LoadFailed
        ? e.message
        : `не удалось проверить вход на ${key}: ${plain_error_words(e)}`,
    );
  } finally {
    await browser?.close().catch(() => undefined);
  }
}

const SIGN_IN_WAIT_MS = 15 * 60 * 1000;

export async function auth_start(
  setup: BrowserSetup,
  keys: string[],
  dir: string,
  stop: AbortSignal,
): Promise<void> {
  const wanted: JobSite[] = [];
  for (const key of keys) {
    const site = setup.sites.find(key);
    if (!site) emit_error(`площадка не поддерживается: ${key}`);
    else if (!wanted.includes(site)) wanted.push(site);
  }
  if (wanted.length === 0) return;
  let browser: Browser | undefined;
  try {
    browser = await launch_browser(setup, headless_wanted(true));
    const context = await new_context(browser, setup);
    const closed = new Promise<void>((resolve) => {
      browser!.on('disconnected', () => resolve());
      stop.addEventListener('abort', () => resolve(), { once: true });
    });
    const tabs = wanted.map(async (site) => {
      const page = await context.newPage();
      let done = false;
      // Judged after each load, the same way as "connect" and the run judge it.
      const signed_in = new Promise<void>((resolve) => {
        page.on('load', () => {
          if (done) return;
          void session_shown(page, site)
            .then((ok) => {
              if (ok && !done) {
                done = true;
                resolve();
              }
            })
            .catch(() => undefined);
        });
      });
      const gone = new Promise<void>((resolve) => page.on('close', () => resolve()));
      emit({ type: 'auth_open', platform: site.key });
      await page.goto(site.sign_in_url, { waitUntil: 'commit' }).catch((e) => {
        log(`sign-in page of ${site.key}:`, e);
      });
      let timer: NodeJS.Timeout | undefined;
      const timeout = new Promise<void>((resolve) => {
        timer = setTimeout(resolve, SIGN_IN_WAIT_MS);
      });
      await Promise.race([signed_in, gone, closed, timeout]);
      clearTimeout(timer);
      if (!done) {
        emit({ type: 'auth_required', platform: site.key });
        return;
      }
      // Let the board set its last cookies on the signed-in page.
      await settle(page);
      const cookies = export_cookies(await context.cookies(), site);
      const path = storage_state_path(dir, site.key);
      write_storage_state(path, cookies);
      log(`signed in to ${site.key}: ${cookies.length} cookies written to ${path}`);
      emit({ type: 'auth_ok', platform: site.key });
      await page.close().catch(() => undefined);
    });
    const results = await Promise.allSettled(tabs);
    for (const [i, r] of results.entries()) {
      if (r.status !== 'rejected') continue;
      log(`sign-in on ${wanted[i]!.key} failed:`, r.reason);
      emit_error(`вход на ${wanted[i]!.key}: ${plain_error_words(r.reason)}`);
    }
  } catch (e) {
    log('sign-in browser failed:', e);
    emit_error(`не удалось открыть браузер для входа: ${plain_error_words(e)}`);
  } finally {
    await browser?.close().catch(() => undefined);
  }
}
