// The board's own pages in the user's browser session: its search pages, a
// vacancy's page (its text and whether it can be responded to), the response
// forms (the full page, the modal, one click with its letter offer) and the
// responses page (where invitations show). Page contents are only read, never
// executed by us, and what we do is decided by the markers public projects
// that automate the board have recorded; only visible markers count.

import type { Page } from 'playwright-core';
import type { JobSite } from './job_sites.js';
import type { Pacer } from './pacing.js';
import { parse_board_date } from './board_dates.js';
import { pick_resume } from './resume_choice.js';
import { host_of_site, session_shown } from './sign_in_rule.js';
import { sleep } from './time.js';
import type { Vacancy } from './vacancy.js';
import { parse_salary } from './vacancy.js';

export type PageState =
  'ok' | 'limit' | 'captcha' | 'signed_out' | 'responded' | 'test_required' | 'external';

const LIMIT_TEXT =
  /(не более|не больше)\s+200\s+откликов|лимит\s+откликов|исчерпали\s+(дневной\s+)?лимит|превышен\s+лимит/i;

const M = {
  captcha:
    '[data-qa="account-captcha-input"], [data-qa="account-captcha-picture"], [data-qa="captcha"]',
  login_form: '[data-qa="account-login-form"]',
  limit: '[data-qa-popup-error-code="negotiations-limit-exceeded"]',
  responded:
    '[data-qa="vacancy-response-link-view-topic"], [data-qa="vacancy-response-link-top-again"]',
  test: '[data-qa="task-body"], [data-qa="employer-asking-for-test"]',
  response_link: '[data-qa="vacancy-response-link-top"]',
  letter:
    'textarea[data-qa="vacancy-response-form-letter-input"], textarea[data-qa="vacancy-response-popup-form-letter-input"]',
  letter_toggle: '[data-qa="vacancy-response-letter-toggle"], [data-qa="add-cover-letter"]',
  submit:
    ':is([data-qa="vacancy-response-submit-popup"], [data-qa="vacancy-response-letter-submit"]):not([data-qa="vacancy-response-letter-informer"] *)',
  informer: '[data-qa="vacancy-response-letter-informer"]',
  informer_text: '[data-qa="vacancy-response-letter-informer"] textarea[name="text"]',
  informer_submit:
    '[data-qa="vacancy-response-letter-informer"] [data-qa="vacancy-response-letter-submit"]',
  error: '[data-qa="vacancy-response-error-notification"]',
  resume_title: '[data-qa="resume-title"]',
  resume_option: '[role="option"][data-qa^="magritte-select-option-"]',
};

// What a page shows, read at once in the page.
export interface Snapshot {
  url: string;
  captcha: boolean;
  login_form: boolean;
  limit: boolean;
  responded: boolean;
  test: boolean;
  response_link: string | null;
  form: boolean;
  informer: boolean;
  error: string | null;
}

export async function snapshot(page: Page): Promise<Snapshot> {
  const s = await page.evaluate((m) => {
    const seen = (sel: string): Element[] =>
      Array.from(document.querySelectorAll(sel)).filter((el) => {
        const h = el as HTMLElement;
        return typeof h.checkVisibility === 'function'
          ? h.checkVisibility()
          : h.getClientRects().length > 0;
      });
    const text = document.body ? document.body.innerText.slice(0, 200_000) : '';
    const link = seen(m.response_link)[0];
    const err = seen(m.error)[0];
    return {
      text,
      captcha: seen(m.captcha).length > 0,
      login_form: seen(m.login_form).length > 0,
      limit_marker: seen(m.limit).length > 0,
      responded: seen(m.responded).length > 0,
      test: seen(m.test).length > 0,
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
    responded: s.responded,
    test: s.test,
    response_link: s.response_link,
    form: s.form,
    informer: s.informer,
    error: s.error,
  };
}

// The trouble a page shows, if any; a signed-out session is decided by the
// session cookie and the login form, never by the address.
async function trouble(page: Page, site: JobSite, s: Snapshot): Promise<PageState | null> {
  if (!host_of_site(new URL(s.url).hostname, site)) return 'external';
  if (s.captcha) return 'captcha';
  if (!(await session_shown(page, site, s.login_form))) return 'signed_out';
  if (s.limit) return 'limit';
  return null;
}

// A page that left the site (or could not be shown) ends the wait too.
function off_site(s: Snapshot, site: JobSite): Snapshot | null {
  return host_of_site(new URL(s.url).hostname, site) ? null : s;
}

function origin(site: JobSite): string {
  return new URL(site.sign_in_url).origin;
}

export function vacancy_page_url(site: JobSite, vacancy_id: string): string {
  return `${origin(site)}/vacancy/${vacancy_id}`;
}

async function go(page: Page, url: string, pacer: Pacer, signal?: AbortSignal): Promise<void> {
  await pacer.wait(signal);
  await page.goto(url, { waitUntil: 'domcontentloaded' });
}

export interface SearchQuery {
  text: string;
  areas: string[];
  remote: boolean;
}

export interface Card {
  vacancy: Vacancy;
}

const MAX_PAGES = 3;

// The site's own search pages, open to anyone: cards that link to /vacancy/{id}.
export async function search_pages(
  page: Page,
  site: JobSite,
  q: SearchQuery,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<{ state: PageState | null; cards: Card[] }> {
  const url = new URL(`${origin(site)}/search/vacancy`);
  url.searchParams.set('text', q.text);
  for (const a of q.areas) url.searchParams.append('area', a);
  if (q.remote) url.searchParams.set('work_format', 'REMOTE');
  url.searchParams.set('order_by', 'publication_time');
  const out = new Map<string, Card>();
  let next: string | null = url.toString();
  for (let n = 0; n < MAX_PAGES && next; n++) {
    await go(page, next, pacer, signal);
    const s = await snapshot(page);
    if (!host_of_site(new URL(s.url).hostname, site)) return { state: 'external', cards: [] };
    if (s.captcha) return { state: 'captcha', cards: [] };
    const found = await page.$$eval('[data-qa="vacancy-serp__vacancy"]', (cards) =>
      cards.slice(0, 100).map((el) => {
        const pick = (sel: string): string =>
          (el.querySelector(sel)?.textContent ?? '').replace(/\s+/g, ' ').trim();
        const link = el.querySelector('a[data-qa="serp-item__title"]') as HTMLAnchorElement | null;
        return {
          href: link?.href ?? '',
          title: (link?.textContent ?? '').replace(/\s+/g, ' ').trim(),
          company: pick('[data-qa="vacancy-serp__vacancy-employer"]'),
          address: pick('[data-qa="vacancy-serp__vacancy-address"]'),
          snippet: [
            pick('[data-qa="vacancy-serp__vacancy_snippet_responsibility"]'),
            pick('[data-qa="vacancy-serp__vacancy_snippet_requirement"]'),
          ]
            .filter(Boolean)
            .join('\n'),
          text: (el as HTMLElement).innerText ?? el.textContent ?? '',
        };
      }),
    );
    for (const f of found) {
      const id = /\/vacancy\/(\d{1,15})(?:[/?#]|$)/.exec(f.href)?.[1];
      if (!id || !f.title || out.has(id)) continue;
      const v: Vacancy = {
        id,
        url: vacancy_page_url(site, id),
        source: site.key,
        title: f.title.slice(0, 300),
        company: f.company.slice(0, 300),
        description: f.snippet.slice(0, 4000),
      };
      const city = f.address.split(',')[0]?.trim();
      if (city) v.city = city.slice(0, 200);
      if (q.remote) v.remote = true;
      Object.assign(v, parse_salary(f.text));
      out.set(id, { vacancy: v });
    }
    next = await page
      .$eval('[data-qa="pager-next"]', (a) => (a as HTMLAnchorElement).href)
      .catch(() => null);
    if (next && !host_of_site(new URL(next).hostname, site)) next = null;
  }
  return { state: null, cards: [...out.values()] };
}

export interface VacancyPage {
  state: PageState | 'ok';
  description: string;
}

// The vacancy's own page, which has no side effects: its text, and whether
// this user already responded or the board cannot take a response here.
export async function open_vacancy_page(
  page: Page,
  site: JobSite,
  vacancy_id: string,
  signed_in: boolean,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<VacancyPage> {
  await go(page, vacancy_page_url(site, vacancy_id), pacer, signal);
  return read_vacancy_page(page, site, signed_in);
}

export async function read_vacancy_page(
  page: Page,
  site: JobSite,
  signed_in: boolean,
): Promise<VacancyPage> {
  const s = await snapshot(page);
  const description = await page
    .$eval('[data-qa="vacancy-description"]', (el) => (el as HTMLElement).innerText ?? '')
    .catch(() => '');
  const out = (state: VacancyPage['state']): VacancyPage => ({
    state,
    description: description.slice(0, 20_000),
  });
  if (!host_of_site(new URL(s.url).hostname, site)) return out('external');
  if (s.captcha) return out('captcha');
  if (signed_in) {
    const t = await trouble(page, site, s);
    if (t) return out(t);
  }
  if (s.responded) return out('responded');
  if (s.test) return out('test_required');
  if (s.response_link && !host_of_site(new URL(s.response_link).hostname, site)) {
    return out('external');
  }
  return out('ok');
}

export class FormError extends Error {}

export type Outcome =
  | { kind: 'sent'; resume: string | null }
  | { kind: 'one_click' }
  | { kind: 'state'; state: PageState }
  | { kind: 'unconfirmed' };

async function wait_for<T>(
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

// The résumé that goes: the form's list, when it offers several, set to the
// one that fits the role best; its title, or null when the form shows none.
async function choose_resume(page: Page, role: string): Promise<string | null> {
  const current = page.locator(M.resume_title).filter({ visible: true }).first();
  if ((await current.count()) === 0) return null;
  const shown = ((await current.textContent()) ?? '').trim();
  const options = await page.$$eval(M.resume_option, (els) =>
    els.map((el) => ({
      qa: el.getAttribute('data-qa') ?? '',
      title: (el.textContent ?? '').replace(/\s+/g, ' ').trim(),
    })),
  );
  if (options.length < 2) return shown || null;
  const best = pick_resume(
    options.map((o) => o.title),
    role,
  );
  const want = options[best]!;
  if (want.title === shown) return shown;
  await current.click();
  await page.locator(`[data-qa="${want.qa}"]`).first().click();
  const now = ((await current.textContent()) ?? '').trim();
  if (now !== want.title) throw new FormError(`не удалось выбрать резюме «${want.title}»`);
  return want.title;
}

async function fill_letter(page: Page, letter: string): Promise<void> {
  let area = page.locator(M.letter).filter({ visible: true }).first();
  if ((await area.count()) === 0) {
    const toggle = page.locator(M.letter_toggle).filter({ visible: true }).first();
    if ((await toggle.count()) > 0) await toggle.click();
    area = page.locator(M.letter).filter({ visible: true }).first();
    await area.waitFor({ state: 'visible', timeout: 10_000 }).catch(() => undefined);
  }
  if ((await area.count()) === 0) throw new FormError('в форме отклика нет поля для письма');
  await area.fill(letter);
  if ((await area.inputValue()) !== letter) throw new FormError('письмо не вписалось в форму');
}

// Responds on the vacancy page the browser shows: the response button leads
// to the full response page, opens the modal, or sends at once (one click).
// before_click runs right before any click that may send, so a kill after it
// cannot make us respond twice.
export async function respond(
  page: Page,
  site: JobSite,
  letter: string,
  role: string,
  pacer: Pacer,
  before_click: () => void,
  signal?: AbortSignal,
): Promise<Outcome> {
  const link = page.locator(M.response_link).filter({ visible: true }).first();
  if ((await link.count()) === 0) throw new FormError('на странице вакансии нет кнопки отклика');
  await pacer.wait(signal);
  before_click();
  await link.click({ noWaitAfter: true });
  const opened = await wait_for(
    page,
    (s) =>
      s.captcha || s.login_form || s.limit || s.test || s.informer || s.form || s.responded
        ? s
        : off_site(s, site),
    30_000,
  );
  const s = opened.hit;
  if (!s) return { kind: 'unconfirmed' };
  const bad = await trouble(page, site, s);
  if (bad) return { kind: 'state', state: bad };
  if (s.informer || (s.responded && !s.form)) return { kind: 'one_click' };
  if (s.test) return { kind: 'state', state: 'test_required' };

  const resume = await choose_resume(page, role);
  await fill_letter(page, letter);
  const submit = page.locator(M.submit).filter({ visible: true }).first();
  if ((await submit.count()) === 0) throw new FormError('в форме отклика нет кнопки отправки');
  await pacer.wait(signal);
  await submit.click({ noWaitAfter: true });
  const after = await wait_for(
    page,
    (x) => (x.captcha || x.login_form || x.limit || x.error || x.responded ? x : off_site(x, site)),
    30_000,
  );
  const a = after.hit;
  if (!a) return { kind: 'unconfirmed' };
  const t = await trouble(page, site, a);
  if (t) return { kind: 'state', state: t };
  if (a.error) throw new FormError(`площадка не приняла отклик: ${a.error}`);
  return { kind: 'sent', resume };
}

// After a one-click response the board offers to add a letter; true when it took it.
export async function send_letter_offer(
  page: Page,
  letter: string,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<{ ok: boolean; why?: string }> {
  const area = page.locator(M.informer_text).filter({ visible: true }).first();
  if ((await area.count()) === 0)
    return { ok: false, why: 'площадка не предложила добавить письмо' };
  await area.fill(letter);
  const submit = page.locator(M.informer_submit).filter({ visible: true }).first();
  if ((await submit.count()) === 0) return { ok: false, why: 'нет кнопки отправки письма' };
  await pacer.wait(signal);
  await submit.click({ noWaitAfter: true });
  const r = await wait_for(page, (s) => (s.error ? s : !s.informer ? s : null), 20_000);
  if (!r.hit) return { ok: false, why: 'площадка не подтвердила письмо' };
  if (r.hit.error) return { ok: false, why: r.hit.error };
  const left = await page
    .locator(M.informer)
    .filter({ visible: true })
    .textContent()
    .catch(() => '');
  if (left && /нельзя|notEditable/i.test(left)) return { ok: false, why: left.trim() };
  return { ok: true };
}

export interface Invitation {
  key: string;
  vacancy: string;
  company: string;
  at: string;
}

export function negotiations_url(site: JobSite): string {
  return `${origin(site)}/applicant/negotiations`;
}

export async function read_invitations(
  page: Page,
  site: JobSite,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<{ state: PageState | null; invitations: Invitation[] }> {
  await go(page, negotiations_url(site), pacer, signal);
  const s = await snapshot(page);
  const state = await trouble(page, site, s);
  if (state && state !== 'limit') return { state, invitations: [] };
  const raw = await page.$$eval('[data-qa="negotiations-item"]', (items) =>
    items.slice(0, 500).map((el) => {
      const pick = (sel: string): Element | null => el.querySelector(sel);
      const vacancy = pick('[data-qa="negotiations-item-vacancy"]');
      const company = pick('[data-qa="negotiations-item-company"]');
      const date = pick('[data-qa="negotiations-item-date"]');
      const tag = pick('[data-qa^="negotiations-tag"]');
      const link = vacancy?.closest('a') ?? vacancy?.querySelector('a') ?? null;
      return {
        vacancy: (vacancy?.textContent ?? '').trim(),
        company: (company?.textContent ?? '').trim(),
        href: link?.getAttribute('href') ?? '',
        date: (date?.textContent ?? '').trim(),
        tag_qa: tag?.getAttribute('data-qa') ?? '',
        tag: (tag?.textContent ?? '').trim(),
      };
    }),
  );
  const invitations: Invitation[] = [];
  const now = new Date();
  for (const r of raw) {
    const invited =
      /приглаш/i.test(r.tag) || /(^|\s)negotiations-item-invitation(\s|$)/.test(r.tag_qa);
    if (!invited || !r.vacancy) continue;
    const vacancy_id = /\/vacancy\/(\d+)/.exec(r.href)?.[1];
    const key = vacancy_id ? `v:${vacancy_id}` : `t:${r.vacancy}|${r.company}`;
    const at = parse_board_date(r.date, now) ?? now;
    invitations.push({
      key: key.slice(0, 400),
      vacancy: r.vacancy.replace(/\s+/g, ' ').slice(0, 300),
      company: r.company.replace(/\s+/g, ' ').slice(0, 300),
      at: at.toISOString(),
    });
  }
  return { state: null, invitations };
}
