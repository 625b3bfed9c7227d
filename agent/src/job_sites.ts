// The job-site table: six rows in fixed order, built in with the real hosts
// (job_sites.json, which the client embeds and the page imports too) or read
// from the file named by TOLVO_JOB_SITES (the same file the client reads).
// The first three rows are the board (its generic key and its two country sites).

import { readFileSync } from 'node:fs';
import built_in from './job_sites.json' with { type: 'json' };

export interface JobSite {
  key: string;
  window_label: string;
  sign_in_url: string;
  success_suffixes: string[];
  cookie_domains: string[];
  // Agent-only members: base URL of the board's public vacancy API, and the
  // cookie that holds the board's signed-in session.
  api_url?: string;
  session_cookie?: string;
}

export type SiteKind = 'board' | 'habr' | 'linkedin' | 'superjob';

const BOARD_SESSION_COOKIE = 'hhtoken';

// Keys fixed by position; the two country keys of the board are configuration values.
const FIXED_KEYS: Record<number, string> = { 0: 'hh', 3: 'habr', 4: 'linkedin', 5: 'superjob' };

export class JobSiteTable {
  constructor(readonly rows: JobSite[]) {}

  find(key: string): JobSite | undefined {
    return this.rows.find((r) => r.key === key);
  }

  kind(row: JobSite): SiteKind {
    const i = this.rows.indexOf(row);
    if (i <= 2) return 'board';
    return (['habr', 'linkedin', 'superjob'] as const)[i - 3] ?? 'superjob';
  }

  // The domain the board's public API is asked about ("host" parameter): the
  // country site's own key; the generic key means the Russian site.
  board_host(row: JobSite): string {
    const i = this.rows.indexOf(row);
    return i === 0 ? this.rows[1]!.key : row.key;
  }

  // The country whose areas a board row searches: the third row is the Kazakh site.
  board_country(row: JobSite): 'ru' | 'kz' {
    return this.rows.indexOf(row) === 2 ? 'kz' : 'ru';
  }

  // Every host named by the table: the only hosts a test certificate is trusted for.
  hosts(): Set<string> {
    const out = new Set<string>();
    for (const r of this.rows) {
      out.add(new URL(r.sign_in_url).hostname);
      if (r.api_url) out.add(new URL(r.api_url).hostname);
      for (const d of r.cookie_domains) out.add(d.replace(/^\.+/, '').toLowerCase());
      for (const s of r.success_suffixes) out.add(s.toLowerCase());
    }
    return out;
  }

  host_allowed(host: string): boolean {
    const h = host.toLowerCase().replace(/^\[|\]$/g, '');
    for (const known of this.hosts()) {
      if (h === known || h.endsWith('.' + known)) return true;
    }
    return false;
  }
}

function fail(path: string, why: string): never {
  throw new Error(`TOLVO_JOB_SITES (${path}): ${why}`);
}

function is_text_list(v: unknown): v is string[] {
  return Array.isArray(v) && v.every((x) => typeof x === 'string' && x.length > 0);
}

function absolute_url(v: unknown, schemes: string[]): boolean {
  if (typeof v !== 'string') return false;
  try {
    const u = new URL(v);
    return schemes.includes(u.protocol) && u.hostname.length > 0;
  } catch {
    return false;
  }
}

export function parse_job_sites(text: string, path: string): JobSite[] {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch (e) {
    fail(path, `not JSON: ${(e as Error).message}`);
  }
  return job_site_rows(data, path);
}

function job_site_rows(data: unknown, path: string): JobSite[] {
  if (!Array.isArray(data)) fail(path, 'expected an array of six rows');
  if (data.length !== 6) fail(path, `expected six rows, found ${data.length}`);
  return data.map((raw: unknown, i: number): JobSite => {
    if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) {
      fail(path, `row ${i + 1} is not an object`);
    }
    const r = raw as Record<string, unknown>;
    for (const m of ['key', 'window_label']) {
      if (typeof r[m] !== 'string' || (r[m] as string).length === 0) {
        fail(path, `row ${i + 1}: "${m}" must be a non-empty text`);
      }
    }
    const fixed = FIXED_KEYS[i];
    if (fixed !== undefined && r.key !== fixed) {
      fail(path, `row ${i + 1}: key must be "${fixed}", found "${String(r.key)}"`);
    }
    if (!absolute_url(r.sign_in_url, ['https:'])) {
      fail(path, `row ${i + 1}: "sign_in_url" must be an absolute https URL`);
    }
    if (!is_text_list(r.success_suffixes) || r.success_suffixes.length === 0) {
      fail(path, `row ${i + 1}: "success_suffixes" must be a non-empty list of texts`);
    }
    if (!is_text_list(r.cookie_domains) || r.cookie_domains.length === 0) {
      fail(path, `row ${i + 1}: "cookie_domains" must be a non-empty list of texts`);
    }
    if (r.api_url !== undefined && !absolute_url(r.api_url, ['https:', 'http:'])) {
      fail(path, `row ${i + 1}: "api_url" must be an absolute http(s) URL`);
    }
    const row: JobSite = {
      key: r.key as string,
      window_label: r.window_label as string,
      sign_in_url: r.sign_in_url as string,
      success_suffixes: r.success_suffixes,
      cookie_domains: r.cookie_domains,
    };
    // Without an API address an override file keeps the board on its own host,
    // so a table that points elsewhere never leads the agent to the real board.
    if (typeof r.api_url === 'string') row.api_url = r.api_url.replace(/\/+$/, '');
    else if (i <= 2) row.api_url = new URL(row.sign_in_url).origin;
    if (i <= 2) row.session_cookie = BOARD_SESSION_COOKIE;
    return row;
  });
}

export function load_job_sites(env: NodeJS.ProcessEnv = process.env): JobSiteTable {
  const path = env.TOLVO_JOB_SITES;
  if (path === undefined || path === '') return new JobSiteTable(BUILT_IN);
  let text: string;
  try {
    text = readFileSync(path, 'utf8');
  } catch (e) {
    fail(path, `cannot read: ${(e as Error).message}`);
  }
  return new JobSiteTable(parse_job_sites(text, path));
}

const BUILT_IN: JobSite[] = job_site_rows(built_in, 'job_sites.json');
