// The board's documented public API, used where it answers: area ids for the
// search pages and a vacancy's facts (key skills, whether a letter is
// required). Without a token it asks for a captcha soon, which says nothing
// about the user's sign-in; a 429 is waited out a few times. Replies are read
// defensively: a hostile or broken reply yields less, never a crash.

import { city_key } from './board_areas.js';
import { http_request, json_or_null } from './http_client.js';
import type { JobSite, JobSiteTable } from './job_sites.js';
import type { Pacer } from './pacing.js';
import type { BoardFacts, Vacancy } from './vacancy.js';
import { html_to_text } from './vacancy.js';
import { log } from './log.js';
import { sleep } from './time.js';

// Retry-After in seconds (or as a date), else a growing pause; never long.
function retry_after_ms(v: string | string[] | undefined, attempt: number): number {
  const text = Array.isArray(v) ? v[0] : v;
  const secs = Number(text);
  let ms = Number.isFinite(secs) && secs >= 0 ? secs * 1000 : NaN;
  if (!Number.isFinite(ms) && text) ms = Date.parse(text) - Date.now();
  if (!Number.isFinite(ms) || ms < 0) ms = 2000 * 2 ** attempt;
  return Math.min(ms, MAX_RETRY_WAIT_MS);
}

// The board asks every API client to name itself and a contact.
export const BOARD_USER_AGENT = 'Tolvo/0.1.0 (tolvo-agent@tolvo.app)';
const MAX_RETRIES = 3;
const MAX_RETRY_WAIT_MS = 30_000;

export class BoardCaptcha extends Error {}

export interface BoardVacancy {
  vacancy: Vacancy;
  facts: BoardFacts;
}

export function no_facts(): BoardFacts {
  return { external_apply: false, has_test: false, archived: false, letter_required: false };
}

type Obj = Record<string, unknown>;

function obj(v: unknown): Obj | undefined {
  return typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Obj) : undefined;
}

function text(v: unknown, max = 500): string | undefined {
  return typeof v === 'string' ? v.slice(0, max) : undefined;
}

export class BoardApi {
  private areas = new Map<string, string | null>();

  constructor(
    private sites: JobSiteTable,
    private pacer: Pacer,
  ) {}

  private async get(
    row: JobSite,
    path: string,
    params: [string, string][],
    signal?: AbortSignal,
  ): Promise<unknown> {
    const url = new URL(row.api_url! + path);
    for (const [k, v] of params) url.searchParams.append(k, v);
    url.searchParams.set('host', this.sites.board_host(row));
    let res;
    for (let attempt = 0; ; attempt++) {
      await this.pacer.wait(signal);
      res = await http_request({
        method: 'GET',
        url: url.toString(),
        headers: {
          'HH-User-Agent': BOARD_USER_AGENT,
          'User-Agent': BOARD_USER_AGENT,
          Accept: 'application/json',
        },
        timeout_ms: 30_000,
        signal,
      });
      if (res.status !== 429 || attempt >= MAX_RETRIES) break;
      const wait = retry_after_ms(res.headers['retry-after'], attempt);
      log(`board API answered 429; retrying in ${wait} ms`);
      await sleep(wait, signal);
    }
    const body = json_or_null(res.text);
    if (res.status === 403) {
      const errors = obj(body)?.errors;
      if (Array.isArray(errors) && errors.some((e) => obj(e)?.type === 'captcha_required')) {
        throw new BoardCaptcha('площадка требует капчу');
      }
    }
    if (res.status < 200 || res.status > 299)
      throw new Error(`API площадки ответил HTTP ${res.status}`);
    if (body === null) throw new Error('API площадки ответил не JSON');
    return body;
  }

  async area_id(row: JobSite, city: string, signal?: AbortSignal): Promise<string | null> {
    const key = `${this.sites.board_host(row)}|${city.toLowerCase()}`;
    if (this.areas.has(key)) return this.areas.get(key)!;
    let id: string | null = null;
    try {
      const data = obj(await this.get(row, '/suggests/areas', [['text', city]], signal));
      const items = Array.isArray(data?.items)
        ? data!.items.map(obj).filter((x) => x !== undefined)
        : [];
      // Only the city itself: a near name («Московская область» for «Москва») would search elsewhere.
      const want = city_key(city);
      const exact = items.find((i) => city_key(text(i!.text) ?? '') === want);
      const v = exact?.id;
      if (typeof v === 'string' && /^\d{1,10}$/.test(v)) id = v;
    } catch (e) {
      if (e instanceof BoardCaptcha) throw e;
      log(`area lookup for ${city} failed:`, e);
    }
    this.areas.set(key, id);
    return id;
  }

  // Fills in the full description and key skills of one vacancy.
  async complete(row: JobSite, bv: BoardVacancy, signal?: AbortSignal): Promise<void> {
    const data = obj(await this.get(row, `/vacancies/${bv.vacancy.id}`, [], signal));
    if (!data) throw new Error('API площадки вернул пустую вакансию');
    const desc = text(data.description, 100_000);
    if (desc) bv.vacancy.description = html_to_text(desc).slice(0, 20_000);
    const skills = Array.isArray(data.key_skills)
      ? data.key_skills.map((s) => text(obj(s)?.name, 100)).filter(Boolean)
      : [];
    if (skills.length) {
      bv.vacancy.requirements = [bv.vacancy.requirements, `Ключевые навыки: ${skills.join(', ')}`]
        .filter(Boolean)
        .join('\n');
    }
    if (typeof data.response_url === 'string' && data.response_url) bv.facts.external_apply = true;
    // An optional test is left out in the form; only a required one stops us.
    const test = obj(data.test);
    if (test?.required === true || (data.has_test === true && test?.required !== false))
      bv.facts.has_test = true;
    if (data.archived === true) bv.facts.archived = true;
    if (data.response_letter_required === true) bv.facts.letter_required = true;
  }
}
