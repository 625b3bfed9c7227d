// The responses list (/applicant/negotiations), where the employers'
// invitations show, read on each of its pages.

import type { Page } from 'playwright-core';
import type { JobSite } from './job_sites.js';
import type { Pacer } from './pacing.js';
import { parse_board_date } from './board_dates.js';
import { go, origin, snapshot, trouble } from './board_pages.js';
import type { PageState } from './board_pages.js';
import { next_page } from './board_pager.js';
import { host_of_site } from './sign_in_rule.js';

export interface Invitation {
  key: string;
  vacancy: string;
  company: string;
  at: string;
}

// Pages read per cycle; an invitation may be on any of them.
export const MAX_NEGOTIATION_PAGES = 5;

export function negotiations_url(site: JobSite): string {
  return `${origin(site)}/applicant/negotiations`;
}

export async function read_invitations(
  page: Page,
  site: JobSite,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<{
  state: PageState | null;
  invitations: Invitation[];
  responded: Set<string>;
  more: boolean;
}> {
  const spec = {
    site: site.key,
    what: 'список откликов',
    failed: 'не открылся',
    ready: '[data-qa="negotiations-item"]',
  };
  const invitations: Invitation[] = [];
  // Every vacancy in the list has this user's response, whatever its status.
  const responded = new Set<string>();
  const seen = new Set<string>();
  const now = new Date();
  let next: string | null = negotiations_url(site);
  for (let n = 0; n < MAX_NEGOTIATION_PAGES && next; n++) {
    await go(page, next, spec, pacer, signal);
    const s = await snapshot(page);
    const state = await trouble(page, site, s);
    if (state && state !== 'limit') return { state, invitations: [], responded, more: false };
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
    for (const r of raw) {
      const listed = /\/vacancy\/(\d{1,15})(?:[/?#]|$)/.exec(r.href)?.[1];
      if (listed) responded.add(listed);
      const invited =
        /приглаш/i.test(r.tag) || /(^|\s)negotiations-item-invitation(\s|$)/.test(r.tag_qa);
      if (!invited || !r.vacancy) continue;
      const vacancy_id = /\/vacancy\/(\d+)/.exec(r.href)?.[1];
      const key = vacancy_id ? `v:${vacancy_id}` : `t:${r.vacancy}|${r.company}`;
      const at = parse_board_date(r.date, now) ?? now;
      if (seen.has(key)) continue;
      seen.add(key);
      invitations.push({
        key: key.slice(0, 400),
        vacancy: r.vacancy.replace(/\s+/g, ' ').slice(0, 300),
        company: r.company.replace(/\s+/g, ' ').slice(0, 300),
        at: at.toISOString(),
      });
    }
    next = await next_page(page);
    if (next && !host_of_site(new URL(next).hostname, site)) next = null;
  }
  return { state: null, invitations, responded, more: next !== null };
}
