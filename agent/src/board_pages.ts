// The board's own pages in the user's signed-in browser session: the
// response form (where the letter goes) and the responses page (where
// invitations show). Page contents are only read, never executed by us, and
// what we do is decided by a few markers of the board's markup.

import type { Page } from 'playwright-core';
import type { JobSite } from './job_sites.js';
import type { Pacer } from './pacing.js';
import { host_of_site, is_sign_in_path } from './sign_in_rule.js';
import { sleep } from './time.js';

export type PageState =
  'form' | 'sent' | 'limit' | 'captcha' | 'signed_out' | 'test_required' | 'external' | 'unknown';

const LIMIT_TEXT =
  /(не более|не больше)\s+200\s+откликов|лимит\s+откликов|исчерпали\s+(дневной\s+)?лимит|превышен\s+лимит/i;
const SENT_TEXT = /Отклик отправлен|Резюме доставлено|Вы откликнулись/i;
const TEST_TEXT = /ответьте на вопросы работодателя|пройдите тест|нужно пройти тест/i;

const CAPTCHA_SEL =
  '[data-qa="account-captcha-input"], [data-qa="account-captcha-picture"], .g-recaptcha, iframe[src*="captcha"]';
const SENT_SEL =
  '[data-qa="vacancy-response-success"], [data-qa="vacancy-response-link-view-topic"]';
const TEST_SEL = '[data-qa="task-body"], [data-qa="employer-asking-for-test"]';
const LETTER_SEL =
  'textarea[data-qa="vacancy-response-popup-form-letter-input"], form[data-qa="vacancy-response-popup-form"] textarea[name="letter"]';
const LETTER_TOGGLE_SEL = '[data-qa="vacancy-response-letter-toggle"]';
const SUBMIT_SEL = '[data-qa="vacancy-response-submit-popup"]';

async function body_text(page: Page): Promise<string> {
  return page.evaluate(() => (document.body ? document.body.innerText.slice(0, 200_000) : ''));
}

export async function read_state(page: Page, site: JobSite): Promise<PageState> {
  const url = new URL(page.url());
  if (!host_of_site(url.hostname, site)) return 'external';
  if (url.pathname.includes('/captcha')) return 'captcha';
  if (is_sign_in_path(url.pathname)) return 'signed_out';
  if ((await page.locator(CAPTCHA_SEL).count()) > 0) return 'captcha';
  const text = await body_text(page);
  if (LIMIT_TEXT.test(text)) return 'limit';
  if ((await page.locator(SENT_SEL).count()) > 0 || SENT_TEXT.test(text)) return 'sent';
  if ((await page.locator(TEST_SEL).count()) > 0 || TEST_TEXT.test(text)) return 'test_required';
  if ((await page.locator(LETTER_SEL).count()) > 0) return 'form';
  if ((await page.locator(LETTER_TOGGLE_SEL).count()) > 0) return 'form';
  return 'unknown';
}

export function response_url(site: JobSite, vacancy_id: string): string {
  return `${new URL(site.sign_in_url).origin}/applicant/vacancy_response?vacancyId=${vacancy_id}`;
}

export function vacancy_page_url(site: JobSite, vacancy_id: string): string {
  return `${new URL(site.sign_in_url).origin}/vacancy/${vacancy_id}`;
}

// The vacancy's own page, which has no side effects: 'sent' means the board
// already holds a response of this user.
export async function open_vacancy_page(
  page: Page,
  site: JobSite,
  vacancy_id: string,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<PageState> {
  await pacer.wait(signal);
  await page.goto(vacancy_page_url(site, vacancy_id), { waitUntil: 'domcontentloaded' });
  return read_state(page, site);
}

// Opens the response form. The board may take a response on this very
// visit; then this answers 'sent'.
export async function open_response_form(
  page: Page,
  site: JobSite,
  vacancy_id: string,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<PageState> {
  await pacer.wait(signal);
  await page.goto(response_url(site, vacancy_id), { waitUntil: 'domcontentloaded' });
  return read_state(page, site);
}

export class FormError extends Error {}

// Types the letter and submits the form that open_response_form reached.
// before_submit runs right before the click, so a kill after it cannot make
// us apply twice. Returns what the board shows afterwards.
export async function submit_response(
  page: Page,
  site: JobSite,
  letter: string,
  pacer: Pacer,
  before_submit: () => void,
  signal?: AbortSignal,
): Promise<PageState> {
  let area = page.locator(LETTER_SEL).first();
  if ((await area.count()) === 0) {
    const toggle = page.locator(LETTER_TOGGLE_SEL).first();
    if ((await toggle.count()) > 0) await toggle.click();
    area = page.locator(LETTER_SEL).first();
    await area.waitFor({ state: 'visible', timeout: 10_000 }).catch(() => undefined);
  }
  if ((await area.count()) === 0) throw new FormError('на странице отклика нет поля для письма');
  await area.fill(letter);
  const submit = page.locator(SUBMIT_SEL).first();
  if ((await submit.count()) === 0) throw new FormError('на странице отклика нет кнопки отправки');
  await pacer.wait(signal);
  before_submit();
  await submit.click({ noWaitAfter: true });
  // The board answers by a new page or in place; wait for a telling marker.
  const deadline = Date.now() + 30_000;
  let last: PageState = 'unknown';
  while (Date.now() < deadline) {
    await sleep(300);
    try {
      await page.waitForLoadState('domcontentloaded', { timeout: 5_000 });
      last = await read_state(page, site);
    } catch {
      continue; // the page is navigating; look again
    }
    if (last !== 'form' && last !== 'unknown') return last;
  }
  return last === 'form' ? 'unknown' : last;
}

export interface Invitation {
  key: string;
  vacancy: string;
  company: string;
  at: string;
}

export function negotiations_url(site: JobSite): string {
  return `${new URL(site.sign_in_url).origin}/applicant/negotiations`;
}

export async function read_invitations(
  page: Page,
  site: JobSite,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<{ state: PageState; invitations: Invitation[] }> {
  await pacer.wait(signal);
  await page.goto(negotiations_url(site), { waitUntil: 'domcontentloaded' });
  const state = await read_state(page, site);
  if (state === 'captcha' || state === 'signed_out' || state === 'external') {
    return { state, invitations: [] };
  }
  const raw = await page.$$eval('[data-qa="negotiations-item"]', (items) =>
    items.slice(0, 500).map((el) => {
      const pick = (sel: string): Element | null => el.querySelector(sel);
      const vacancy = pick('[data-qa="negotiations-item-vacancy"]');
      const company = pick('[data-qa="negotiations-item-company"]');
      const date = pick('[data-qa="negotiations-item-date"]');
      const status = pick('[data-qa="negotiations-item-invite"]');
      const link = vacancy?.closest('a') ?? vacancy?.querySelector('a') ?? null;
      return {
        id: el.getAttribute('data-negotiation-id') ?? '',
        vacancy: (vacancy?.textContent ?? '').trim(),
        company: (company?.textContent ?? '').trim(),
        href: link?.getAttribute('href') ?? '',
        datetime: date?.getAttribute('datetime') ?? '',
        invited: status !== null || /приглашени/i.test(el.textContent ?? ''),
      };
    }),
  );
  const invitations: Invitation[] = [];
  for (const r of raw) {
    if (!r.invited || !r.vacancy) continue;
    const vacancy_id = /\/vacancy\/(\d+)/.exec(r.href)?.[1];
    const key = r.id
      ? `n:${r.id.slice(0, 64)}`
      : vacancy_id
        ? `v:${vacancy_id}`
        : `t:${r.vacancy}|${r.company}`;
    const t = Date.parse(r.datetime);
    invitations.push({
      key: key.slice(0, 400),
      vacancy: r.vacancy.replace(/\s+/g, ' ').slice(0, 300),
      company: r.company.replace(/\s+/g, ' ').slice(0, 300),
      at: Number.isFinite(t) ? new Date(t).toISOString() : new Date().toISOString(),
    });
  }
  return { state, invitations };
}
