// A vacancy's own page, which has no side effects: its full text, and
// whether this user already responded or the board takes no response here.

import type { Page } from 'playwright-core';
import type { JobSite } from './job_sites.js';
import type { Pacer } from './pacing.js';
import { go, snapshot, trouble, vacancy_page_url } from './board_pages.js';
import type { PageState } from './board_pages.js';
import { host_of_site } from './sign_in_rule.js';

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
  const spec = {
    site: site.key,
    what: 'страница вакансии',
    ready: '[data-qa="vacancy-description"], [data-qa="vacancy-title"]',
  };
  await go(page, vacancy_page_url(site, vacancy_id), spec, pacer, signal);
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
