// The board's pager, on its search pages and its responses list. It comes in
// two layouts, served at random: one with a "next" link ([data-qa="pager-next"]),
// one with only the numbered page links ([data-qa="pager-page"] in the
// pager-block). Both carry the numbered links, so the next page is the link
// to the page after the one shown, whichever layout came.

import type { Page } from 'playwright-core';

export const PAGER = {
  next: '[data-qa="pager-next"]',
  page: '[data-qa="pager-page"]',
};

interface PagerLinks {
  next: string | null;
  pages: { href: string; label: string }[];
}

// The page number an address asks for ("page", counted from 0).
export function page_number(href: string): number {
  try {
    const n = Number(new URL(href).searchParams.get('page') ?? '0');
    return Number.isInteger(n) && n >= 0 ? n : 0;
  } catch {
    return 0;
  }
}

// The address of the next page, from what the pager shows on a page at
// `current`; null on the last page or without a pager.
export function next_page_of(links: PagerLinks, current: string): string | null {
  if (links.next) return links.next;
  const want = page_number(current) + 1;
  for (const p of links.pages) {
    if (p.href && page_number(p.href) === want) return p.href;
  }
  // A numbered link that carries no address of its own is read by its label (1-based).
  for (const p of links.pages) {
    if (p.href && Number(p.label) === want + 1) return p.href;
  }
  return null;
}

export async function next_page(page: Page): Promise<string | null> {
  const links = await page
    .evaluate((m): PagerLinks => {
      const visible = (el: Element): boolean => {
        const h = el as HTMLElement;
        return typeof h.checkVisibility === 'function'
          ? h.checkVisibility()
          : h.getClientRects().length > 0;
      };
      const href = (el: Element | null): string | null => {
        const a = (el?.closest('a') ?? el?.querySelector('a')) as HTMLAnchorElement | null;
        return a?.href || null;
      };
      const next = Array.from(document.querySelectorAll(m.next)).find(visible) ?? null;
      return {
        next: href(next),
        pages: Array.from(document.querySelectorAll(m.page))
          .filter(visible)
          .map((el) => ({ href: href(el) ?? '', label: (el.textContent ?? '').trim() })),
      };
    }, PAGER)
    .catch((): PagerLinks => ({ next: null, pages: [] }));
  return next_page_of(links, page.url());
}
