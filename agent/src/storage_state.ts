// Storage-state files ("auth-<key>.json" in storageDir): the signed-in
// session of a job site, in the client's exact layout, which is also the
// browser tool's own format, so it loads straight into a browser context.

import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { JobSite } from './job_sites.js';
import { keep_secret } from './log.js';
import { write_private_file } from './private_file.js';

export interface StoredCookie {
  name: string;
  value: string;
  domain: string;
  path: string;
  expires: number;
  httpOnly: boolean;
  secure: boolean;
  sameSite: 'Lax' | 'Strict' | 'None';
}

export interface StorageState {
  cookies: StoredCookie[];
  origins: unknown[];
}

export function storage_state_path(dir: string, key: string): string {
  return join(dir, `auth-${key}.json`);
}

// The same rule as the client's cookie export: the cookie's domain without
// leading dots, lower-cased, equals a cookie domain or is a subdomain of one.
export function cookie_wanted(domain: string, cookie_domains: string[]): boolean {
  const d = domain.replace(/^\.+/, '').replace(/[A-Z]/g, (c) => c.toLowerCase());
  return cookie_domains.some((w) => d === w || d.endsWith('.' + w));
}

function same_site(v: unknown): StoredCookie['sameSite'] {
  const t = typeof v === 'string' ? v.toLowerCase() : '';
  return t === 'strict' ? 'Strict' : t === 'none' ? 'None' : 'Lax';
}

function number_text(x: number): string {
  if (!Number.isFinite(x)) return '-1.0';
  return Number.isInteger(x) ? `${x}.0` : String(x);
}

// The client's file text: two-space indentation, members in declared order,
// whole numbers with ".0", no line break after the closing brace.
export function storage_state_text(cookies: StoredCookie[]): string {
  const s = JSON.stringify;
  const items = cookies.map((c) => {
    const members = [
      `"name": ${s(c.name)}`,
      `"value": ${s(c.value)}`,
      `"domain": ${s(c.domain)}`,
      `"path": ${s(c.path)}`,
      `"expires": ${number_text(c.expires)}`,
      `"httpOnly": ${c.httpOnly ? 'true' : 'false'}`,
      `"secure": ${c.secure ? 'true' : 'false'}`,
      `"sameSite": ${s(c.sameSite)}`,
    ];
    return '    {\n' + members.map((m) => '      ' + m).join(',\n') + '\n    }';
  });
  const list = items.length === 0 ? '[]' : '[\n' + items.join(',\n') + '\n  ]';
  return `{\n  "cookies": ${list},\n  "origins": []\n}`;
}

export interface BrowserCookie {
  name: string;
  value: string;
  domain: string;
  path: string;
  expires: number;
  httpOnly: boolean;
  secure: boolean;
  sameSite?: string;
}

// Cookie values are hidden in every text the agent writes. Short ones and
// plain words ("1", "ru", "anonymous") are the site's flags, not secrets, and
// hiding them would blank the same letters in every address and message.
// The site's session cookie is hidden whatever it looks like.
export function keep_cookie_secret(value: unknown, session = false): void {
  if (typeof value !== 'string') return;
  if (session) return keep_secret(value);
  if (value.length < 8) return;
  if (value.length < 16 && !/\d/.test(value)) return;
  keep_secret(value);
}

export function export_cookies(all: BrowserCookie[], site: JobSite): StoredCookie[] {
  for (const c of all) keep_cookie_secret(c.value, c.name === site.session_cookie);
  return all
    .filter((c) => cookie_wanted(c.domain, site.cookie_domains))
    .map((c) => ({
      name: c.name,
      value: c.value,
      domain: c.domain,
      path: c.path,
      expires: c.expires > 0 || c.expires === -1 ? c.expires : -1,
      httpOnly: c.httpOnly,
      secure: c.secure,
      sameSite: same_site(c.sameSite),
    }));
}

export function write_storage_state(path: string, cookies: StoredCookie[]): void {
  write_private_file(path, storage_state_text(cookies));
}

export type LoadedState =
  | { ok: true; state: StorageState; mtime: number; path: string }
  | { ok: false; missing: boolean; why: string; path: string };

// Reads a storage-state file, keeping only well-formed cookies of the site.
export function read_storage_state(path: string, site: JobSite): LoadedState {
  let text: string;
  let mtime: number;
  try {
    mtime = statSync(path).mtimeMs;
    text = readFileSync(path, 'utf8');
  } catch {
    return { ok: false, missing: true, why: 'нет сохранённой сессии', path };
  }
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return { ok: false, missing: false, why: 'файл сессии повреждён', path };
  }
  const raw = (v as { cookies?: unknown } | null)?.cookies;
  if (!Array.isArray(raw))
    return { ok: false, missing: false, why: 'файл сессии без cookies', path };
  const cookies: StoredCookie[] = [];
  for (const c of raw) {
    if (typeof c !== 'object' || c === null) continue;
    const r = c as Record<string, unknown>;
    keep_cookie_secret(r.value, r.name === site.session_cookie);
    if (typeof r.name !== 'string' || typeof r.value !== 'string') continue;
    if (typeof r.domain !== 'string' || !cookie_wanted(r.domain, site.cookie_domains)) continue;
    const expires = typeof r.expires === 'number' && Number.isFinite(r.expires) ? r.expires : -1;
    cookies.push({
      name: r.name,
      value: r.value,
      domain: r.domain,
      path: typeof r.path === 'string' && r.path.startsWith('/') ? r.path : '/',
      expires: expires > 0 ? expires : -1,
      httpOnly: r.httpOnly === true,
      secure: r.secure === true,
      sameSite: same_site(r.sameSite),
    });
  }
  const now_s = Date.now() / 1000;
  const live = cookies.filter((c) => c.expires === -1 || c.expires > now_s);
  if (live.length === 0)
    return { ok: false, missing: false, why: 'в сессии нет действующих cookies', path };
  return { ok: true, state: { cookies: live, origins: [] }, mtime, path };
}
