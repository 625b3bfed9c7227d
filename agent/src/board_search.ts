// The site's own search pages, open to anyone: result cards that link to
// /vacancy/{id}, followed page by page.

import type { Page } from 'playwright-core';
import type { JobSite } from './job_sites.js';
import type { Pacer } from './pacing.js';
import { go, origin, snapshot, vacancy_page_url } from './board_pages.js';
import type { PageState } from './board_pages.js';
import { host_of_site } from './sign_in_rule.js';
import type { Vacancy } from './vacancy.js';
import { parse_salary } from './vacancy.js';

export interface SearchQuery {
  text: string;
  areas: string[];
  remote: boolean;
}

export interface Card {
  vacancy: Vacancy;
}

const MAX_PAGES = 3;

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
