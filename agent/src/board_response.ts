// The response forms on a vacancy's page: the full response page, the modal,
// and one click with the board's offer to add a letter after it.

import type { Page } from 'playwright-core';
import type { JobSite } from './job_sites.js';
import type { Pacer } from './pacing.js';
import { FormError, M, off_site, trouble, wait_for } from './board_pages.js';
import type { PageState, Snapshot } from './board_pages.js';
import { pick_resume } from './resume_choice.js';

// The form's own controls and the dialogs' buttons, beyond what any page's
// snapshot reads.
const F = {
  informer: '[data-qa="vacancy-response-letter-informer"]',
  informer_submit:
    '[data-qa="vacancy-response-letter-informer"] [data-qa="vacancy-response-letter-submit"]',
  // A select: its options exist only once the trigger is clicked, and its
  // panel stays open over the submit after a choice until it is closed.
  resume_title: '[data-qa="resume-title"]',
  resume_option: '[data-qa^="magritte-select-option-"]',
  relocation_abort: '[data-qa="relocation-warning-abort"]',
  direct_cancel: '[data-qa="vacancy-response-link-advertising-cancel"]',
  similar_close: '[data-qa="vacancy-response-similar-vacancies-close"]',
};

export type Outcome =
  | { kind: 'sent'; resume: string }
  | { kind: 'one_click' }
  | { kind: 'state'; state: PageState }
  // The board takes no response from us here; the reason says why.
  | { kind: 'pass'; reason: string }
  // The relocation warning, declined; its text as the board put it.
  | { kind: 'relocation'; text: string }
  // Nothing was sent: the résumé that would go could not be confirmed.
  | { kind: 'no_resume'; why: string }
  // The board confirmed nothing; resume: the one chosen, when the form was sent.
  | { kind: 'unconfirmed'; resume?: string };

type Chosen = { ok: true; title: string } | { ok: false; why: string };

const norm = (t: string | null): string => (t ?? '').replace(/\s+/g, ' ').trim();

// The résumé that goes: the one whose title fits the role best, chosen in the
// form's select and read back from what the form shows once it is closed.
async function choose_resume(page: Page, role: string): Promise<Chosen> {
  const trigger = page.locator(F.resume_title).filter({ visible: true }).first();
  if ((await trigger.count()) === 0) {
    return { ok: false, why: 'форма отклика не показала, с каким резюме он уйдёт' };
  }
  const options = page.locator(F.resume_option);
  const open = async (): Promise<boolean> => (await options.filter({ visible: true }).count()) > 0;
  const shown = async (): Promise<string> => norm(await trigger.textContent());
  await trigger.click();
  await options
    .filter({ visible: true })
    .first()
    .waitFor({ state: 'visible', timeout: 5_000 })
    .catch(() => undefined);
  const all = await options.evaluateAll((els) =>
    els.map((el) => ({
      title: ((el as HTMLElement).innerText ?? el.textContent ?? '').replace(/\s+/g, ' ').trim(),
      visible: (el as HTMLElement).getClientRects().length > 0,
    })),
  );
  const offered = all.map((o, i) => ({ ...o, i })).filter((o) => o.visible && o.title);
  if (offered.length === 0) {
    // The board offers no other résumé: the one the form names goes.
    if (await open()) await trigger.click();
    const only = await shown();
    return only ? { ok: true, title: only } : { ok: false, why: 'форма не назвала резюме' };
  }
  const want =
    offered[
      pick_resume(
        offered.map((o) => o.title),
        role,
      )
    ]!;
  await options.nth(want.i).click();
  if (await open()) await trigger.click();
  if (await open()) return { ok: false, why: 'список резюме в форме не закрылся' };
  const now = await shown();
  if (now !== want.title) {
    return {
      ok: false,
      why: `форма показывает резюме «${now.slice(0, 100)}», а не выбранное «${want.title.slice(0, 100)}»`,
    };
  }
  return { ok: true, title: want.title };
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

async function click_visible(page: Page, sel: string): Promise<boolean> {
  const el = page.locator(sel).filter({ visible: true }).first();
  if ((await el.count()) === 0) return false;
  await el.click();
  return true;
}

// The board's dialogs that may stand between the click and the form, or
// follow the submit: each ends the attempt with a reason, except the
// similar-vacancies popup, which is closed.
async function dialog(page: Page, s: Snapshot): Promise<Outcome | 'closed' | null> {
  if (s.relocation !== null) {
    // Never agree to move for the user.
    await click_visible(page, F.relocation_abort);
    return { kind: 'relocation', text: s.relocation };
  }
  if (s.direct) {
    await click_visible(page, F.direct_cancel);
    return {
      kind: 'pass',
      reason: 'вакансия с прямым откликом: работодатель принимает отклики у себя',
    };
  }
  if (s.warning !== null) {
    return { kind: 'pass', reason: `площадка не принимает отклик: ${s.warning}` };
  }
  if (s.similar) {
    await click_visible(page, F.similar_close);
    return 'closed';
  }
  return null;
}

const MAX_DIALOGS = 4;

// Trouble or a dialog: either ends a wait after a click.
function settled(s: Snapshot): boolean {
  return (
    s.captcha ||
    s.login_form ||
    s.limit ||
    s.relocation !== null ||
    s.direct ||
    s.similar ||
    s.warning !== null
  );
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
  for (let round = 0; ; round++) {
    if (round > MAX_DIALOGS) return { kind: 'unconfirmed' };
    const opened = await wait_for(
      page,
      (s) =>
        s.questions || s.no_questions || s.informer || s.form || s.responded || settled(s)
          ? s
          : off_site(s, site),
      30_000,
    );
    const s = opened.hit;
    if (!s) return { kind: 'unconfirmed' };
    const bad = await trouble(page, site, s);
    if (bad) return { kind: 'state', state: bad };
    const d = await dialog(page, s);
    if (d === 'closed') continue;
    if (d) return d;
    if (s.informer || (s.responded && !s.form)) return { kind: 'one_click' };
    if (s.no_questions) {
      // The questions are optional: respond without them, with the letter.
      await click_visible(page, M.no_questions);
      continue;
    }
    if (s.questions) return { kind: 'state', state: 'test_required' };
    break;
  }

  const chosen = await choose_resume(page, role);
  if (!chosen.ok) return { kind: 'no_resume', why: chosen.why };
  await fill_letter(page, letter);
  const submit = page.locator(M.submit).filter({ visible: true }).first();
  if ((await submit.count()) === 0) throw new FormError('в форме отклика нет кнопки отправки');
  await pacer.wait(signal);
  await submit.click({ noWaitAfter: true });
  for (let round = 0; round <= MAX_DIALOGS; round++) {
    const after = await wait_for(
      page,
      (x) => (x.error || x.responded || settled(x) ? x : off_site(x, site)),
      30_000,
    );
    const a = after.hit;
    if (!a) return { kind: 'unconfirmed', resume: chosen.title };
    const t = await trouble(page, site, a);
    if (t) return { kind: 'state', state: t };
    if (a.responded) return { kind: 'sent', resume: chosen.title };
    const d = await dialog(page, a);
    if (d === 'closed') continue;
    if (d) return d;
    if (a.error) throw new FormError(`площадка не приняла отклик: ${a.error}`);
  }
  return { kind: 'unconfirmed', resume: chosen.title };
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
