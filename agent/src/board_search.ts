// The site's own search pages, open to anyone: result cards that link to
// /vacancy/{id}, followed page by page through the pager in either layout. A
// page that shows neither cards nor the empty-result block is no answer, so
// it is never read as "nothing found".

import type { Page } from 'playwright-core';
import { city_key } from './board_areas.js';
import type { JobSite } from './job_sites.js';
import type { Pacer } from './pacing.js';
import { go, origin, snapshot, vacancy_page_url } from './board_pages.js';
import type { PageState } from './board_pages.js';
import { next_page } from './board_pager.js';
import { LoadFailed } from './page_load.js';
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

// Pages read per query and cycle; the newest vacancies come first.
export const MAX_SEARCH_PAGES = 5;

const CARD = '[data-qa="vacancy-serp__vacancy"]';
const EMPTY = '[data-qa="empty-vacancy-search-block"]';

export interface SearchResult {
  state: PageState | null;
  cards: Card[];
  // Pages were left unread at the bound.
  more: boolean;
}

function search_url(site: JobSite, q: SearchQuery): string {
  const url = new URL(`${origin(site)}/search/vacancy`);
  url.searchParams.set('text', q.text);
  for (const a of q.areas) url.searchParams.append('area', a);
  if (q.remote) url.searchParams.set('work_format', 'REMOTE');
  url.searchParams.set('order_by', 'publication_time');
  return url.toString();
}

function search_spec(site: JobSite) {
  return {
    site: site.key,
    what: 'страница поиска',
    ready: `${CARD}, ${EMPTY}`,
    ready_required: true,
  };
}

// The regions a search page links (its filter by area), by name: a link to
// the search with one area of its own, its text the region's name and count.
export async function region_links(
  page: Page,
  site: JobSite,
  q: SearchQuery,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<Map<string, string>> {
  await go(page, search_url(site, q), search_spec(site), pacer, signal);
  const links = await page.$$eval('a[href*="area="]', (els) =>
    els.slice(0, 2000).map((el) => ({
      href: (el as HTMLAnchorElement).href,
      text: (el.textContent ?? '').replace(/\s+/g, ' ').trim(),
    })),
  );
  const out = new Map<string, string>();
  for (const l of links) {
    let u: URL;
    try {
      u = new URL(l.href);
    } catch {
      continue;
    }
    const areas = u.searchParams.getAll('area');
    const name = l.text.replace(/[\d\s]+$/, '');
    if (u.pathname !== '/search/vacancy' || !host_of_site(u.hostname, site)) continue;
    if (areas.length !== 1 || !/^\d{1,10}$/.test(areas[0]!) || q.areas.includes(areas[0]!))
      continue;
    if (name && !out.has(city_key(name))) out.set(city_key(name), areas[0]!);
  }
  return out;
}

export async function search_pages(
  page: Page,
  site: JobSite,
  q: SearchQuery,
  pacer: Pacer,
  signal?: AbortSignal,
): Promise<SearchResult> {
  const out = new Map<string, Card>();
  const spec = search_spec(site);
  let next: string | null = search_url(site, q);
  for (let n = 0; n < MAX_SEARCH_PAGES && next; n++) {
    await go(page, next, spec, pacer, signal);
    const s = await snapshot(page);
    if (s.captcha) return { state: 'captcha', cards: [], more: false };
    const found = await page.$$eval(CARD, (cards) =>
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
    if (found.length === 0 && !(await page.locator(EMPTY).filter({ visible: true }).count())) {
      throw new LoadFailed(
        `${site.key}: ${spec.what} не открылась: на ней нет ни вакансий, ни пустого результата`,
        null,
      );
    }
    next = await next_page(page);
    if (next && !host_of_site(new URL(next).hostname, site)) next = null;
  }
  return { state: null, cards: [...out.values()], more: next !== null };
}
