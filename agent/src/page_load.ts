// Loading one page of the board. DDoS-Guard stands in front of it: a first
// load can take 33 s and more, or be answered by a challenge page, and a
// second attempt usually passes. So each load gets up to three attempts, each
// with a time limit fit for such a first load, and an attempt counts only when
// the page shows what it is for (the result cards or the empty-result block,
// the responses list's items), not merely when its document has arrived. A
// page that still fails says so in words a user reads (LoadFailed); the
// browser library's own text, with its call log, goes to the log only.

import type { Page, Response } from 'playwright-core';
import type { Pacer } from './pacing.js';
import { log } from './log.js';
import { sleep } from './time.js';

export interface LoadLimits {
  attempts: number;
  // One attempt's navigation, the wait for the page's content after it, and
  // the pause before the next attempt (times the attempt's number).
  nav_ms: number;
  ready_ms: number;
  pause_ms: number;
}

// TOLVO_PAGE_TIMEOUT_MS, read once: the time limit of one attempt to load a
// page of the board (default 90 s, for a first load behind DDoS-Guard that
// takes over 30 s). The wait for the page's content (at most 30 s) and the
// pause between attempts (at most 2 s) follow it, so tests can shorten all.
export function load_limits(raw: string | undefined): LoadLimits {
  const n = Number(raw);
  const nav_ms = raw && Number.isFinite(n) && n >= 100 ? Math.floor(n) : 90_000;
  return {
    attempts: 3,
    nav_ms,
    ready_ms: Math.min(nav_ms, 30_000),
    pause_ms: Math.min(2_000, Math.floor(nav_ms / 10)),
  };
}

const LIMITS = load_limits(process.env.TOLVO_PAGE_TIMEOUT_MS);

// The captcha the board asks of the user: not a challenge to wait out, the
// caller reads it from the page and asks for a new sign-in.
const USER_CAPTCHA = '[data-qa="account-captcha-input"], [data-qa="account-captcha-picture"]';
const LOGIN_FORM = '[data-qa="account-login-form"]';

export class LoadFailed extends Error {
  constructor(
    message: string,
    // The challenge that was still shown after the last attempt, if that was the trouble.
    readonly challenge: string | null,
  ) {
    super(message);
  }
}

export interface LoadSpec {
  // For the message: the site's key and the page, e.g. "страница поиска"; its
  // past tense agrees with it ("не открылась", "не открылся").
  site: string;
  what: string;
  failed?: string;
  // Markers of a page ready to be read.
  ready?: string;
  // Without them the page is not what was asked for (the search shows its
  // cards or its empty-result block, always); otherwise an empty page counts.
  ready_required?: boolean;
}

// What a browser error means, in Russian; the error itself is logged.
export function load_error_words(e: unknown): string {
  const text = e instanceof Error ? e.message : String(e);
  const timeout = /Timeout (\d+)ms exceeded/.exec(text);
  if (timeout || (e instanceof Error && e.name === 'TimeoutError')) {
    const s = timeout ? Math.round(Number(timeout[1]) / 1000) : 0;
    return s > 0 ? `сайт не ответил за ${s} с` : 'сайт не ответил вовремя';
  }
  const code = /net::(ERR_[A-Z0-9_]+)/.exec(text)?.[1];
  if (code) return NET_WORDS[code] ?? net_family(code);
  if (/interrupted by another navigation/i.test(text))
    return 'загрузку прервал переход на другую страницу';
  if (/Target (page, context or browser )?(has been )?closed|browser has been closed/i.test(text))
    return 'браузер агента закрылся';
  if (/Execution context was destroyed/i.test(text))
    return 'страница сменилась, пока агент её читал';
  return 'браузер не смог её загрузить';
}

const NET_WORDS: Record<string, string> = {
  ERR_NAME_NOT_RESOLVED: 'имя сайта не найдено',
  ERR_NAME_RESOLUTION_FAILED: 'имя сайта не найдено',
  ERR_INTERNET_DISCONNECTED: 'нет подключения к интернету',
  ERR_NETWORK_CHANGED: 'сеть сменилась во время загрузки',
  ERR_CONNECTION_REFUSED: 'сайт отказал в соединении',
  ERR_CONNECTION_RESET: 'соединение оборвалось',
  ERR_CONNECTION_CLOSED: 'соединение оборвалось',
  ERR_EMPTY_RESPONSE: 'сайт закрыл соединение, ничего не ответив',
  ERR_CONNECTION_TIMED_OUT: 'сайт не ответил вовремя',
  ERR_TIMED_OUT: 'сайт не ответил вовремя',
  ERR_ADDRESS_UNREACHABLE: 'адрес сайта недоступен из этой сети',
  ERR_TOO_MANY_REDIRECTS: 'сайт перенаправлял по кругу',
  ERR_BLOCKED_BY_CLIENT: 'адрес не из списка сайтов агента',
  ERR_ABORTED: 'загрузка прервана',
};

function net_family(code: string): string {
  if (/^ERR_(CERT_|SSL_)/.test(code)) return 'сертификат сайта не принят';
  if (/^ERR_(PROXY_|TUNNEL_)/.test(code)) return 'прокси не пропустил соединение';
  if (/^ERR_(CONNECTION_|SOCKET_|NETWORK_)/.test(code)) return 'сбой соединения с сайтом';
  return 'сбой сети';
}

// Any error in one line: a browser failure we know in Russian words, else
// its first line without the library's call name and call log.
export function plain_error_words(e: unknown): string {
  const text = e instanceof Error ? e.message : String(e);
  const known =
    /net::ERR_|Timeout \d+ms exceeded|closed|interrupted by another navigation|Execution context/i;
  if (/^\w+\.\$*\w+: /.test(text) && known.test(text)) return load_error_words(e);
  if (e instanceof Error && e.name === 'TimeoutError') return load_error_words(e);
  return text
    .replace(/^\w+\.\$*\w+: /, '')
    .split('\n')[0]!
    .trim();
}

// An anti-bot challenge the page shows, by its address, its answer or its
// visible frames; null for a page of the board itself.
export async function challenge_of(page: Page, response: Response | null): Promise<string | null> {
  let path: string[] = [];
  try {
    path = new URL(page.url()).pathname.toLowerCase().split('/');
  } catch {
    // about:blank and the like have no path
  }
  if (path.includes('checkpoint')) return 'проверка /checkpoint';
  if (path.includes('nocaptcha')) return 'проверка /nocaptcha';
  const shown = await page
    .evaluate(() => {
      const seen = (sel: string): boolean =>
        Array.from(document.querySelectorAll(sel)).some((el) => {
          const h = el as HTMLElement;
          return typeof h.checkVisibility === 'function'
            ? h.checkVisibility()
            : h.getClientRects().length > 0;
        });
      return {
        recaptcha: seen('iframe[src*="recaptcha" i], .g-recaptcha'),
        hcaptcha: seen('iframe[src*="hcaptcha" i], .h-captcha'),
        ddos_guard: /ddos-guard/i.test(document.documentElement?.outerHTML.slice(0, 100_000) ?? ''),
      };
    })
    .catch(() => ({ recaptcha: false, hcaptcha: false, ddos_guard: false }));
  const status = response?.status() ?? 0;
  if (status === 403) {
    const server = (await response?.headerValue('server').catch(() => null)) ?? '';
    if (shown.ddos_guard || /ddos-guard/i.test(server)) return 'проверка DDoS-Guard (ответ 403)';
  }
  if (shown.hcaptcha) return 'проверка hCaptcha';
  if (shown.recaptcha) return 'проверка reCAPTCHA';
  return null;
}

function landed_host(page: Page): string {
  try {
    return new URL(page.url()).host;
  } catch {
    return '';
  }
}

// The board's regional subdomains are the board too.
function off_host(page: Page, host: string): boolean {
  const h = landed_host(page);
  return !(h === host || h.endsWith('.' + host) || host.endsWith('.' + h));
}

function user_captcha_path(page: Page): boolean {
  try {
    return new URL(page.url()).pathname.toLowerCase().split('/').includes('captcha');
  } catch {
    return false;
  }
}

// An answer that says the board could not serve the page now, worth another try.
function bad_status(response: Response | null): string | null {
  const status = response?.status() ?? 0;
  if (status === 403 || status === 429 || status >= 500) return `площадка ответила HTTP ${status}`;
  return null;
}

// Loads url into page and waits until it can be read; throws LoadFailed when
// three attempts did not give a readable page. A captcha for the user, a login
// form or a page off the site end the wait: the caller reads what they mean.
export async function load_page(
  page: Page,
  url: string,
  spec: LoadSpec,
  pacer: Pacer,
  signal?: AbortSignal,
  limits: LoadLimits = LIMITS,
): Promise<void> {
  const host = new URL(url).host;
  let why = '';
  let challenge: string | null = null;
  for (let attempt = 1; attempt <= limits.attempts; attempt++) {
    if (attempt > 1) await sleep(limits.pause_ms * (attempt - 1), signal);
    await pacer.wait(signal);
    challenge = null;
    let response: Response | null = null;
    try {
      response = await page.goto(url, { waitUntil: 'domcontentloaded', timeout: limits.nav_ms });
    } catch (e) {
      if (signal?.aborted) throw e;
      why = load_error_words(e);
      log(`${spec.site}: load ${attempt}/${limits.attempts} of ${url} failed:`, e);
      continue;
    }
    if (user_captcha_path(page)) return;
    challenge = await challenge_of(page, response);
    if (!challenge && off_host(page, host)) {
      // Never read as the board's page: a vacancy there would pass as "external".
      why = `площадка перенаправила на ${landed_host(page)}`;
      log(`${spec.site}: load ${attempt}/${limits.attempts} of ${url} landed on ${page.url()}`);
      continue;
    }
    if (!challenge) {
      const bad = bad_status(response);
      if (bad) {
        why = bad;
        log(
          `${spec.site}: load ${attempt}/${limits.attempts} of ${url}: HTTP ${response?.status()}`,
        );
        continue;
      }
      if (!spec.ready) return;
      const shown = page
        .locator(`${spec.ready}, ${USER_CAPTCHA}, ${LOGIN_FORM}`)
        .filter({ visible: true })
        .first()
        .waitFor({ state: 'visible', timeout: limits.ready_ms })
        .then(
          () => true,
          () => false,
        );
      // Where an empty page is an answer too, a page whose network has gone
      // quiet without the markers is one.
      const settled = spec.ready_required
        ? new Promise<boolean>(() => undefined)
        : page.waitForLoadState('networkidle', { timeout: limits.ready_ms }).then(
            () => false,
            () => false,
          );
      if (await Promise.race([shown, settled])) return;
      // A challenge may be drawn by the page's script after its document came.
      challenge = await challenge_of(page, response);
      if (!challenge) {
        if (!spec.ready_required) return;
        why = `за ${Math.round(limits.ready_ms / 1000)} с содержимое так и не появилось`;
        log(`${spec.site}: load ${attempt}/${limits.attempts} of ${url}: not ready`);
        continue;
      }
    }
    why = challenge;
    log(`${spec.site}: load ${attempt}/${limits.attempts} of ${url}: ${challenge}`);
  }
  const failed = spec.failed ?? 'не открылась';
  if (challenge) {
    throw new LoadFailed(
      `${spec.site}: ${spec.what} ${failed}: ${challenge} не пропустила агента после ${limits.attempts} попыток; попробуем снова в следующем цикле`,
      challenge,
    );
  }
  throw new LoadFailed(`${spec.site}: ${spec.what} ${failed}: ${why}`, null);
}
