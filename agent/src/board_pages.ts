// What any page of the board shows, read at once in the user's browser
// session, and how pages are loaded. The steps on its pages live beside this:
// board_search.ts (search pages), board_vacancy.ts (a vacancy's page),
// board_response.ts (the response forms and their dialogs) and
// board_negotiations.ts (the responses list). Page contents are only read,
// never executed by us, and what we do is decided by the markers public
// projects that automate the board have recorded; only visible markers count.

import type { Page } from 'playwright-core';
import type { JobSite } from './job_sites.js';
import type { Pacer } from './pacing.js';
import { load_page } from './page_load.js';
import type { LoadSpec } from './page_load.js';
import { host_of_site, session_shown } from './sign_in_rule.js';
import { sleep } from './time.js';

export type PageState =
  'ok' | 'limit' | 'captcha' | 'signed_out' | 'responded' | 'test_required' | 'external';

const LIMIT_TEXT =
  /(не более|не больше)\s+200\s+откликов|лимит\s+откликов|исчерпали\s+(дневной\s+)?лимит|превышен\s+лимит/i;

export const M = {
  captcha:
    '[data-qa="account-captcha-input"], [data-qa="account-captcha-picture"], [data-qa="captcha"]',
  login_form: '[data-qa="account-login-form"]',
  limit: '[data-qa-popup-error-code="negotiations-limit-exceeded"]',
  // The topic (chat) link alone is no response: chat-first employers show it
  // beside a live response button. The repeat offer is one.
  view_topic: '[data-qa="vacancy-response-link-view-topic"]',
  again: '[data-qa="vacancy-response-link-top-again"]',
  test: '[data-qa="task-body"], [data-qa="employer-asking-for-test"]',
  questions:
    '[data-qa="task-body"], form[name="vacancy_response"] [data-qa="employer-asking-for-test"]',
  no_questions: '[data-qa="vacancy-response-link-no-questions"]',
  // What the board may show after the response click instead of the form.
  relocation: '[data-qa="relocation-warning-title"]',
  direct: '[data-qa="vacancy-response-link-advertising-cancel"]',
  alert: '[data-qa="magritte-alert"]',
  similar: '[data-qa="vacancy-response-similar-vacancies-close"]',
  warning: '[data-qa="hidden-resume-warning"], [data-qa="response-reject-warning"]',
  response_link: '[data-qa="vacancy-response-link-top"]',
  letter:
    'textarea[data-qa="vacancy-response-form-letter-input"], textarea[data-qa="vacancy-response-popup-form-letter-input"]',
  letter_toggle: '[data-qa="vacancy-response-letter-toggle"], [data-qa="add-cover-letter"]',
  submit:
    ':is([data-qa="vacancy-response-submit-popup"], [data-qa="vacancy-response-letter-submit"]):not([data-qa="vacancy-response-letter-informer"] *)',
  informer_text: '[data-qa="vacancy-response-letter-informer"] textarea[name="text"]',
  error: '[data-qa="vacancy-response-error-notification"]',
};

// What a page shows, read at once in the page.
export interface Snapshot {
  url: string;
  captcha: boolean;
  login_form: boolean;
  limit: boolean;
  responded: boolean;
  test: boolean;
  questions: boolean;
  no_questions: boolean;
  response_link: string | null;
  form: boolean;
  informer: boolean;
  error: string | null;
  // The relocation warning's text, the direct-response modal, the
  // similar-vacancies popup, a warning that stops the response (its text).
  relocation: string | null;
  direct: boolean;
  similar: boolean;
  warning: string | null;
}

const RESPONDED_TEXT = /Вы откликнулись/;

export async function snapshot(page: Page): Promise<Snapshot> {
  const s = await page.evaluate((m) => {
    const seen = (sel: string): Element[] =>
      Array.from(document.querySelectorAll(sel)).filter((el) => {
        const h = el as HTMLElement;
        return typeof h.checkVisibility === 'function'
          ? h.checkVisibility()
          : h.getClientRects().length > 0;
      });
    // A warning the board keeps collapsed in every form (zero height, or
    // inside a zero-height box that clips it) is not shown.
    const shown = (sel: string): Element | undefined =>
      seen(sel).find((el) => {
        if (el.getBoundingClientRect().height < 2) return false;
        for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
          if (p.getBoundingClientRect().height < 2 && getComputedStyle(p).overflow !== 'visible')
            return false;
        }
        return true;
      });
    // An element's words, without those of its buttons and links.
    const words = (el: Element | null | undefined): string | null => {
      if (!el) return null;
      const parts: string[] = [];
      const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let n = walk.nextNode(); n; n = walk.nextNode()) {
        if (!n.parentElement?.closest('button, a, [role="button"]'))
          parts.push(n.textContent ?? '');
      }
      return parts.join(' ').replace(/\s+/g, ' ').trim();
    };
    const text = document.body ? document.body.innerText.slice(0, 200_000) : '';
    const link = seen(m.response_link)[0];
    const err = seen(m.error)[0];
    const relocation = seen(m.relocation)[0];
    const relocation_box =
      relocation?.closest('[role="alertdialog"], [role="dialog"]') ?? relocation;
    return {
      text,
      captcha: seen(m.captcha).length > 0,
      login_form: seen(m.login_form).length > 0,
      limit_marker: seen(m.limit).length > 0,
      view_topic: seen(m.view_topic).length > 0,
      again: seen(m.again).length > 0,
      test: seen(m.test).length > 0,
      questions: seen(m.questions).length > 0,
      no_questions: seen(m.no_questions).length > 0,
      relocation: relocation ? (words(relocation_box) ?? '').slice(0, 300) : null,
      direct:
        seen(m.direct).length > 0 ||
        seen(m.alert).some((el) => /прямым\s+откликом/i.test(el.textContent ?? '')),
      similar: seen(m.similar).length > 0,
      warning: words(shown(m.warning))?.slice(0, 300) ?? null,
      response_link: link ? ((link as HTMLAnchorElement).href ?? null) : null,
      form: seen(m.letter).length + seen(m.letter_toggle).length + seen(m.submit).length > 0,
      informer: seen(m.informer_text).length > 0,
      error: err ? (err.textContent ?? '').trim().slice(0, 300) : null,
    };
  }, M);
  const url = page.url();
  return {
    url,
    captcha: s.captcha || new URL(url).pathname.includes('/captcha'),
    login_form: s.login_form,
    limit: s.limit_marker || LIMIT_TEXT.test(s.text),
    responded: s.again || RESPONDED_TEXT.test(s.text) || (s.view_topic && !s.response_link),
    test: s.test,
    questions: s.questions,
    no_questions: s.no_questions,
    response_link: s.response_link,
    form: s.form,
    informer: s.informer,
    error: s.error,
    relocation: s.relocation,
    direct: s.direct,
    similar: s.similar,
    warning: s.warning,
  };
}

// The trouble a page shows, if any; a signed-out session is decided by the
// session cookie and the login form, never by the address.
export async function trouble(page: Page, site: JobSite, s: Snapshot): Promise<PageState | null> {
  if (!host_of_site(new URL(s.url).hostname, site)) return 'external';
  if (s.captcha) return 'captcha';
  if (!(await session_shown(page, site, s.login_form))) return 'signed_out';
  if (s.limit) return 'limit';
  return null;
}

// A page that left the site (or could not be shown) ends the wait too.
export function off_site(s: Snapshot, site: JobSite): Snapshot | null {
  return host_of_site(new URL(s.url).hostname, site) ? null : s;
}

export function origin(site: JobSite): string {
  return new URL(site.sign_in_url).origin;
}

export function vacancy_page_url(site: JobSite, vacancy_id: string): string {
  return `${origin(site)}/vacancy/${vacancy_id}`;
}

// Every page of the board is loaded the same way: retried when slow or
// challenged, read only once it shows what it is for (page_load.ts).
export async function go(
  page: Page,
  url: string,
  spec: LoadSpec,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<void> {
  await load_page(page, url, spec, pacer, signal);
}

export class FormError extends Error {}

export async function wait_for<T>(
  page: Page,
  test: (s: Snapshot) => T | null,
  ms: number,
): Promise<{ s: Snapshot | null; hit: T | null }> {
  const deadline = Date.now() + ms;
  let last: Snapshot | null = null;
  while (Date.now() < deadline) {
    try {
      await page.waitForLoadState('domcontentloaded', { timeout: 5_000 });
      last = await snapshot(page);
      const hit = test(last);
      if (hit !== null) return { s: last, hit };
    } catch {
      // the page is navigating; look again
    }
    await sleep(250);
  }
  return { s: last, hit: null };
}
