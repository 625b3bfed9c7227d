// The response forms on a vacancy's page: the full response page, the modal,
// and one click with the board's offer to add a letter after it.

import type { Page } from 'playwright-core';
import type { JobSite } from './job_sites.js';
import type { Pacer } from './pacing.js';
import { FormError, M, off_site, trouble, wait_for } from './board_pages.js';
import type { PageState } from './board_pages.js';
import { pick_resume } from './resume_choice.js';

// The form's own controls, beyond what any page's snapshot reads.
const F = {
  informer: '[data-qa="vacancy-response-letter-informer"]',
  informer_submit:
    '[data-qa="vacancy-response-letter-informer"] [data-qa="vacancy-response-letter-submit"]',
  resume_title: '[data-qa="resume-title"]',
  resume_option: '[role="option"][data-qa^="magritte-select-option-"]',
};

export type Outcome =
  | { kind: 'sent'; resume: string | null }
  | { kind: 'one_click' }
  | { kind: 'state'; state: PageState }
  | { kind: 'unconfirmed' };

// The résumé that goes: the form's list, when it offers several, set to the
// one that fits the role best; its title, or null when the form shows none.
async function choose_resume(page: Page, role: string): Promise<string | null> {
  const current = page.locator(F.resume_title).filter({ visible: true }).first();
  if ((await current.count()) === 0) return null;
  const shown = ((await current.textContent()) ?? '').trim();
  const options = await page.$$eval(F.resume_option, (els) =>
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
  const submit = page.locator(F.informer_submit).filter({ visible: true }).first();
  if ((await submit.count()) === 0) return { ok: false, why: 'нет кнопки отправки письма' };
  await pacer.wait(signal);
  await submit.click({ noWaitAfter: true });
  const r = await wait_for(page, (s) => (s.error ? s : !s.informer ? s : null), 20_000);
  if (!r.hit) return { ok: false, why: 'площадка не подтвердила письмо' };
  if (r.hit.error) return { ok: false, why: r.hit.error };
  const left = await page
    .locator(F.informer)
    .filter({ visible: true })
    .textContent()
    .catch(() => '');
  if (left && /нельзя|notEditable/i.test(left)) return { ok: false, why: left.trim() };
  return { ok: true };
}
