// The board's documented public API for anonymous vacancy search: search by
// role, areas, salary and remote work, and one vacancy's full description.
// Replies are read defensively: a hostile or broken reply yields fewer
// vacancies, never a crash.

import { http_request, json_or_null } from './http_client.js';
import type { JobSite, JobSiteTable } from './job_sites.js';
import type { Pacer } from './pacing.js';
import type { SearchProfile } from './commands.js';
import type { BoardFacts, Vacancy } from './vacancy.js';
import { html_to_text } from './vacancy.js';
import { log } from './log.js';

// The board asks every API client to name itself and a contact.
export const BOARD_USER_AGENT = 'Tolvo/0.1.0 (tolvo-agent@tolvo.app)';
const PER_PAGE = 20;

export class BoardCaptcha extends Error {}

export interface BoardVacancy {
  vacancy: Vacancy;
  facts: BoardFacts;
}

type Obj = Record<string, unknown>;

function obj(v: unknown): Obj | undefined {
  return typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Obj) : undefined;
}

function text(v: unknown, max = 500): string | undefined {
  return typeof v === 'string' ? v.slice(0, max) : undefined;
}

function num(v: unknown): number | undefined {
  return typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : undefined;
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
    await this.pacer.wait(signal);
    const res = await http_request({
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

  private async area_id(row: JobSite, city: string, signal?: AbortSignal): Promise<string | null> {
    const key = `${this.sites.board_host(row)}|${city.toLowerCase()}`;
    if (this.areas.has(key)) return this.areas.get(key)!;
    let id: string | null = null;
    try {
      const data = obj(await this.get(row, '/suggests/areas', [['text', city]], signal));
      const items = Array.isArray(data?.items)
        ? data!.items.map(obj).filter((x) => x !== undefined)
        : [];
      const exact = items.find((i) => text(i!.text)?.toLowerCase() === city.toLowerCase());
      const pick = exact ?? items[0];
      const v = pick?.id;
      if (typeof v === 'string' && /^\d{1,10}$/.test(v)) id = v;
    } catch (e) {
      if (e instanceof BoardCaptcha) throw e;
      log(`area lookup for ${city} failed:`, e);
    }
    this.areas.set(key, id);
    return id;
  }

  private read_item(row: JobSite, raw: unknown): BoardVacancy | null {
    const it = obj(raw);
    const id = it?.id;
    if (!it || typeof id !== 'string' || !/^\d{1,15}$/.test(id)) return null;
    const title = text(it.name, 300)?.trim();
    if (!title) return null;
    const salary = obj(it.salary) ?? obj(it.salary_range);
    const schedule = text(obj(it.schedule)?.id);
    const formats = Array.isArray(it.work_format)
      ? it.work_format.map((f) => text(obj(f)?.id))
      : [];
    const snippet = obj(it.snippet);
    const origin = new URL(row.sign_in_url).origin;
    const alt = text(it.alternate_url, 1000);
    const v: Vacancy = {
      id,
      url: alt && /^https?:\/\//.test(alt) ? alt : `${origin}/vacancy/${id}`,
      source: row.key,
      title,
      company: text(obj(it.employer)?.name, 300)?.trim() ?? '',
      description: [text(snippet?.responsibility, 2000), text(snippet?.requirement, 2000)]
        .filter(Boolean)
        .map((s) => html_to_text(s!))
        .join('\n'),
    };
    const city = text(obj(it.area)?.name, 200);
    if (city) v.city = city;
    if (schedule === 'remote' || formats.includes('REMOTE')) v.remote = true;
    const from = num(salary?.from);
    const to = num(salary?.to);
    const currency = text(salary?.currency, 10);
    if (from) v.salaryFrom = from;
    if (to) v.salaryTo = to;
    if (currency) v.currency = currency;
    const req = text(snippet?.requirement, 2000);
    if (req) v.requirements = html_to_text(req);
    const facts: BoardFacts = {
      external_apply: typeof it.response_url === 'string' && it.response_url.length > 0,
      has_test: it.has_test === true || obj(it.test)?.required === true,
      archived: it.archived === true,
      letter_required: it.response_letter_required === true,
    };
    return { vacancy: v, facts };
  }

  async search(
    row: JobSite,
    profile: SearchProfile,
    signal?: AbortSignal,
  ): Promise<BoardVacancy[]> {
    const common: [string, string][] = [
      ['text', profile.role],
      ['per_page', String(PER_PAGE)],
      ['page', '0'],
      ['order_by', 'publication_time'],
    ];
    if (profile.salaryFrom) {
      common.push(['salary', String(Math.round(profile.salaryFrom))], ['currency', 'RUR']);
    }
    const queries: [string, string][][] = [];
    const areas: string[] = [];
    for (const city of profile.cities.slice(0, 5)) {
      const id = await this.area_id(row, city, signal);
      if (id) areas.push(id);
    }
    queries.push([...common, ...areas.map((a): [string, string] => ['area', a])]);
    if (profile.remoteOk && profile.cities.length > 0)
      queries.push([...common, ['schedule', 'remote']]);
    const out = new Map<string, BoardVacancy>();
    for (const q of queries) {
      const data = obj(await this.get(row, '/vacancies', q, signal));
      const items = Array.isArray(data?.items) ? data!.items : [];
      for (const raw of items.slice(0, 100)) {
        const bv = this.read_item(row, raw);
        if (bv && !out.has(bv.vacancy.id)) out.set(bv.vacancy.id, bv);
      }
    }
    return [...out.values()];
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
    if (data.has_test === true || obj(data.test)?.required === true) bv.facts.has_test = true;
    if (data.archived === true) bv.facts.archived = true;
  }
}
