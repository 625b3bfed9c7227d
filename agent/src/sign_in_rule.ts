// When a page shows the user signed in: the client's rule for its sign-in
// windows, so the agent and the client never disagree about a session.

import type { JobSite } from './job_sites.js';

export const SIGN_IN_FRAGMENTS = [
  '/login',
  '/sign_in',
  '/auth/',
  '/oauth',
  '/checkpoint',
  '/captcha',
  '/account/login',
];

export function host_of_site(host: string, site: JobSite): boolean {
  return site.success_suffixes.some((s) => host.endsWith(s));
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
