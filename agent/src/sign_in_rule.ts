// When a site shows the user signed in. The board keeps a signed-in session in
// its session cookie and shows a refused one its login form, with or without a
// redirect, while a valid session may stay on a sign-in address: so the board
// is judged by the cookie and the form. Other sites by the address, as the
// client's sign-in windows judge them, and the form.

import type { Page } from 'playwright-core';
import type { JobSite } from './job_sites.js';
import { cookie_wanted } from './storage_state.js';
import shared from './shared.json' with { type: 'json' };

// The client's sign-in windows read the same list.
export const SIGN_IN_FRAGMENTS: readonly string[] = shared.sign_in_path_fragments;

export const LOGIN_FORM = '[data-qa="account-login-form"]';

// A host belongs to a site when it is one of its suffixes or below one, on a dot boundary.
export function host_of_site(host: string, site: JobSite): boolean {
  const h = host.toLowerCase().replace(/\.$/, '');
  return site.success_suffixes.some((s) => {
    const suffix = s.toLowerCase().replace(/^\.+/, '');
    return h === suffix || h.endsWith('.' + suffix);
  });
}

export function is_sign_in_path(path: string): boolean {
  return SIGN_IN_FRAGMENTS.some((f) => path.includes(f));
}

export function shows_signed_in(url: string, site: JobSite): boolean {
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return false;
  }
  return host_of_site(u.hostname, site) && !is_sign_in_path(u.pathname);
}

async function login_form_shown(page: Page): Promise<boolean> {
  return (await page.locator(LOGIN_FORM).filter({ visible: true }).count()) > 0;
}

// Whether the page in front of us shows a signed-in session of the site.
// login_form: already known from a reading of the page, else looked up.
export async function session_shown(
  page: Page,
  site: JobSite,
  login_form?: boolean,
): Promise<boolean> {
  const form = login_form ?? (await login_form_shown(page));
  if (form) return false;
  if (!site.session_cookie) return shows_signed_in(page.url(), site);
  const cookies = await page.context().cookies();
  return cookies.some(
    (c) =>
      c.name === site.session_cookie &&
      c.value !== '' &&
      cookie_wanted(c.domain, site.cookie_domains) &&
      (c.expires === -1 || c.expires > Date.now() / 1000),
  );
}
