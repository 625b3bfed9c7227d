// The responses list (/applicant/negotiations), where the employers'
// invitations show.

import type { Page } from 'playwright-core';
import type { JobSite } from './job_sites.js';
import type { Pacer } from './pacing.js';
import { parse_board_date } from './board_dates.js';
import { go, origin, snapshot, trouble } from './board_pages.js';
import type { PageState } from './board_pages.js';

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
