// A search run ("start"): cycles over the listed sites until stopped. Each
// cycle searches, filters, scores, drafts and applies (or, in test mode, only
// reports what it would send), then waits for the next cycle.

import type { Browser, BrowserContext, Page } from 'playwright-core';
import { AgentState } from './agent_state.js';
import type { VacancyRecord } from './agent_state.js';
import { BoardApi, BoardCaptcha, no_facts } from './board_api.js';
import type { BoardVacancy } from './board_api.js';
import { FormError } from './board_pages.js';
import type { PageState } from './board_pages.js';
import { city_key, country_area, place_cities } from './board_areas.js';
import { MAX_NEGOTIATION_PAGES, read_invitations } from './board_negotiations.js';
import { respond, send_letter_offer } from './board_response.js';
import { MAX_SEARCH_PAGES, region_links, search_pages } from './board_search.js';
import type { SearchQuery } from './board_search.js';
import { open_vacancy_page } from './board_vacancy.js';
import type { BrowserSetup } from './browser.js';
import { launch_browser, new_context } from './browser.js';
import type { StartCommand } from './commands.js';
import { EngineError, make_engine } from './engine.js';
import type { Engine, RunContext } from './engine.js';
import { emit, emit_error, emit_info } from './events.js';
import type { JobSite } from './job_sites.js';
import { check_letter } from './letter_check.js';
import { error_text, log } from './log.js';
import { LoadFailed, plain_error_words } from './page_load.js';
import { Pacer } from './pacing.js';
import { load_session } from './sign_in.js';
import type { LoadedState } from './storage_state.js';
import { iso, sleep, Stopped } from './time.js';
import type { Vacancy } from './vacancy.js';
import { salary_text, vacancy_label } from './vacancy.js';

export const BOARD_DAILY_LIMIT = 200;
const FIT_THRESHOLD = 0.6;
const LIMIT_RETRY_MS = 60 * 60 * 1000;
const MAX_ENGINE_FAILURES = 3;
// A vacancy that failed this many times is given up, with the last reason.
const MAX_VACANCY_FAILURES = 3;
// A zero or tiny interval would make the agent hammer the sites and flood the feed.
export const MIN_CYCLE_INTERVAL_MS = 30_000;
// A session file this young was written by a sign-in just now (the page keeps
// the site connected as long).
const FRESH_SIGN_IN_MS = 30 * 60 * 1000;

class SiteStop extends Error {}

// A vacancy passed over after work on it: kept in the state file, so the next
// cycle does not load, score and draft it again.
class Passed extends Error {}

interface Cycle {
  sends: number;
  engine_failures: number;
  engine_down: boolean;
  board_closed: boolean;
  browser?: Browser;
  browser_failed?: string;
  contexts: Map<string, { context: BrowserContext; page: Page }>;
  // Site key -> the vacancies in its responses list, read this cycle.
  listed: Map<string, Set<string>>;
}

const QUESTIONS_REASON =
  'работодатель просит ответить на вопросы; такие отклики агент не отправляет';
const QUESTIONS_DRY_REASON =
  'работодатель просит ответить на вопросы; обязательны ли они, видно только в форме отклика, а тестовый режим её не открывает';

function pct(m: number): string {
  return `${Math.round(m * 100)}%`;
}

function local_time(ms: number): string {
  return iso(ms).slice(11, 16) + ' UTC';
}

export class Run {
  private state!: AgentState;
  private engine!: Engine;
  private ctx: RunContext;
  private pacer = new Pacer();
  private skipped = new Set<string>();
  private noted = new Set<string>();
  private api: BoardApi;
  // Set once the board's API asked for a captcha: it is not asked again this run.
  private api_off = false;
  // Whether the engine answered its last call; an outage is told when it
  // begins and its end when the engine answers again.
  private engine_state: 'unknown' | 'up' | 'down' = 'unknown';
  private regions = new Map<string, Map<string, string>>();

  constructor(
    private cmd: StartCommand,
    private setup: BrowserSetup,
    private stop: AbortSignal,
  ) {
    this.ctx = {
      profile: cmd.profile,
      resume: cmd.resume,
      apiUrl: cmd.apiUrl,
      sessionToken: cmd.sessionToken,
    };
    this.api = new BoardApi(setup.sites, this.pacer);
  }

  async run(): Promise<void> {
    try {
      const opened = AgentState.open(this.cmd.storageDir);
      this.state = opened.state;
      if (opened.warning) emit_error(opened.warning);
    } catch (e) {
      emit_error(`не удалось открыть состояние агента в ${this.cmd.storageDir}: ${error_text(e)}`);
      return;
    }
    try {
      this.engine = make_engine(this.cmd.engine);
    } catch (e) {
      emit_error(error_text(e));
      return;
    }
    // The first cycle's engine check, before the start notice, so it names the model.
    let checked: EngineError | null;
    try {
      checked = await this.engine_check();
    } catch (e) {
      if (e instanceof Stopped) return;
      throw e;
    }
    const mode = this.cmd.apply ? 'боевой режим' : 'тестовый режим: отклики не отправляются';
    emit_info(`Агент запущен (${mode}), движок: ${this.engine.label}`);
    while (!this.stop.aborted) {
      if (this.engine_checked(checked)) await this.cycle();
      if (this.stop.aborted) break;
      const interval = Math.max(this.cmd.cycleIntervalMs, MIN_CYCLE_INTERVAL_MS);
      emit({
        type: 'wait',
        nextRunAt: iso(Date.now() + interval),
        reason: 'следующий цикл поиска',
      });
      try {
        await sleep(interval, this.stop);
        checked = await this.engine_check();
      } catch (e) {
        if (e instanceof Stopped) break;
        throw e;
      }
    }
  }

  // One cheap call to the engine; its failure, or null when it answered.
  private async engine_check(): Promise<EngineError | null> {
    try {
      await this.engine.check(this.ctx, this.stop);
      return null;
    } catch (e) {
      if (e instanceof EngineError) return e;
      throw e;
    }
  }

  // Whether a cycle may load the board after the engine's check: an engine
  // that cannot score would leave every page loaded for nothing.
  private engine_checked(failure: EngineError | null): boolean {
    if (!failure) {
      this.engine_answered();
      return true;
    }
    if (failure.down) {
      this.engine_lost(failure);
    } else {
      log('engine check failed:', failure);
      this.note_error(failure.message);
    }
    return false;
  }

  private engine_answered(): void {
    if (this.engine_state === 'down') {
      emit({ type: 'info', message: 'Движок снова отвечает.', engine: 'up' });
    }
    this.engine_state = 'up';
  }

  // Told each time the engine stops answering, not on every call that finds it gone.
  private engine_lost(e: EngineError, c?: Cycle): void {
    if (c) c.engine_down = true;
    log(e.message);
    if (this.engine_state === 'down') return;
    this.engine_state = 'down';
    emit({ type: 'error', message: e.message, engine: 'down' });
  }

  private async cycle(): Promise<void> {
    const c: Cycle = {
      sends: 0,
      engine_failures: 0,
      engine_down: false,
      board_closed: false,
      contexts: new Map(),
      listed: new Map(),
    };
    const done = new Set<JobSite>();
    try {
      for (const key of this.cmd.platforms) {
        if (this.stop.aborted) break;
        const site = this.setup.sites.find(key);
        if (!site) {
          emit_error(`площадка не поддерживается: ${key}`);
          continue;
        }
        if (done.has(site)) continue;
        done.add(site);
        if (this.setup.sites.kind(site) !== 'board') {
          this.note(`Поиск и отклики на ${key} агент пока не делает; площадка пропущена`);
          continue;
        }
        try {
          await this.board_site(site, c);
        } catch (e) {
          if (e instanceof Stopped) break;
          if (e instanceof SiteStop) continue;
          log(`site ${key} failed:`, e);
          // A page that would not load ends the site's cycle; the next cycle tries again.
          emit_error(
            e instanceof LoadFailed
              ? e.message
              : `${key}: поиск не удался: ${plain_error_words(e)}`,
          );
        }
      }
    } finally {
      await c.browser?.close().catch(() => undefined);
    }
  }

  // A notice that says the same every cycle is said once per run.
  private note(message: string): void {
    if (this.noted.has(message)) return;
    this.noted.add(message);
    emit_info(message);
  }

  private note_error(message: string): void {
    if (this.noted.has(message)) return;
    this.noted.add(message);
    emit_error(message);
  }

  private vacancy_key(v: Vacancy): string {
    return `hh:${v.id}`;
  }

  // A vacancy passed over for the same reason is reported once per run, not
  // on every cycle, so the feed keeps showing what is new.
  private skip(v: Vacancy, reason: string, match: number): void {
    const key = `${v.id}|${reason}`;
    if (this.skipped.has(key)) return;
    this.skipped.add(key);
    emit({ type: 'skip', vacancy: vacancy_label(v), reason, match });
  }

  private auth_lost(site: JobSite, session: LoadedState, why: string, signed_out = false): never {
    log(`${site.key}: ${why}`);
    if (signed_out && this.refused_fresh(site, session)) {
      // Signing in again would end the same way: the site ties its session to
      // the client, so it is the agent's browser it did not take, not an old session.
      this.note_error(
        `${site.key} не принял вход в браузере агента: сайт отклонил сессию сразу после входа в окне приложения. ` +
          'Входить заново не нужно; агент попробует эту сессию снова в следующем цикле',
      );
      throw new SiteStop(why);
    }
    if (session.ok) this.state.set_auth_blocked(site.key, session.mtime);
    emit({ type: 'auth_required', platform: site.key });
    throw new SiteStop(why);
  }

  // A session the site refuses though it was signed in moments ago and has
  // never been taken by the agent's browser.
  private refused_fresh(site: JobSite, session: LoadedState): boolean {
    if (!session.ok || this.state.auth_proven(site.key) === session.mtime) return false;
    return Date.now() - session.mtime < FRESH_SIGN_IN_MS;
  }

  // The site's tab in this cycle's browser: signed in with the stored session,
  // or anonymous without one (the search and vacancy pages are open to anyone).
  private async page_for(site: JobSite, c: Cycle, session: LoadedState): Promise<Page> {
    const have = c.contexts.get(site.key);
    if (have) return have.page;
    if (c.browser_failed === undefined && !c.browser) {
      try {
        c.browser = await launch_browser(this.setup, true);
      } catch (e) {
        c.browser_failed = plain_error_words(e);
        log('browser launch failed:', e);
      }
    }
    if (!c.browser) {
      emit_error(`${site.key}: не удалось запустить браузер: ${c.browser_failed ?? ''}`);
      throw new SiteStop('no browser');
    }
    const context = await new_context(
      c.browser,
      this.setup,
      session.ok ? session.state : undefined,
    );
    const page = await context.newPage();
    c.contexts.set(site.key, { context, page });
    return page;
  }

  private async board_site(site: JobSite, c: Cycle): Promise<void> {
    const live = this.cmd.apply;
    const session = load_session(this.cmd.storageDir, site, this.setup);
    if (live) {
      if (!session.ok) {
        log(`${site.key}: ${session.why} (${session.path})`);
        emit({ type: 'auth_required', platform: site.key });
        return;
      }
      const blocked = this.state.auth_blocked(site.key);
      if (blocked !== undefined && blocked === session.mtime) {
        // Same session file that was signed out or stopped by a captcha: wait for a new sign-in.
        emit({ type: 'auth_required', platform: site.key });
        return;
      }
      if (blocked !== undefined) this.state.set_auth_blocked(site.key, null);
    }
    // Reading the responses page first also proves the session before any letter is drafted.
    // In test mode a lost session is reported but does not stop the dry run.
    if (session.ok) {
      try {
        await this.invitations(site, c, session);
      } catch (e) {
        if (live || !(e instanceof SiteStop)) throw e;
      }
    }

    const found = await this.search(site, c, session);
    if (found === null) return;
    emit({ type: 'scan', source: site.key, found: found.length });

    for (const bv of found) {
      if (this.stop.aborted) throw new Stopped();
      if (c.sends >= this.cmd.maxPerCycle) {
        emit_info(
          `За цикл отправлено ${c.sends} из ${this.cmd.maxPerCycle}; остальное — в следующем цикле`,
        );
        break;
      }
      if (live && !this.board_open(c)) break;
      if (c.engine_down) break;
      try {
        await this.vacancy(site, bv, c, session);
      } catch (e) {
        if (e instanceof Stopped || e instanceof SiteStop || e instanceof LoadFailed) throw e;
        if (e instanceof Passed) continue;
        if (e instanceof EngineError && e.down) {
          // The vacancy is not passed over: the next cycle takes it up again.
          this.engine_lost(e, c);
          break;
        }
        log(`vacancy ${bv.vacancy.id} failed:`, e);
        emit_error(`${vacancy_label(bv.vacancy)}: ${plain_error_words(e)}`);
        if (!(e instanceof EngineError)) this.failed(bv.vacancy, plain_error_words(e));
        if (c.engine_failures >= MAX_ENGINE_FAILURES) {
          emit_error(`Движок ${this.engine.label} не отвечает; цикл прерван до следующего запуска`);
          break;
        }
      }
    }
  }

  // Whether the board's limits still allow an application now.
  private board_open(c: Cycle): boolean {
    if (c.board_closed) return false;
    const now = Date.now();
    const in_window = this.state.sends_in_window(now).length;
    if (in_window >= BOARD_DAILY_LIMIT) {
      emit_info(
        `Достигнут лимит площадки: ${BOARD_DAILY_LIMIT} откликов за 24 часа; следующий возможен после ${local_time(this.state.window_frees_at(now))}`,
      );
      c.board_closed = true;
      return false;
    }
    const refused = this.state.limit_refused_at();
    if (refused !== null && now - refused < LIMIT_RETRY_MS) {
      emit_info(
        `Площадка сообщила о лимите откликов; повторим после ${local_time(refused + LIMIT_RETRY_MS)}`,
      );
      c.board_closed = true;
      return false;
    }
    return true;
  }

  private seen_reason(rec: VacancyRecord | undefined): string | null {
    if (!rec) return null;
    switch (rec.status) {
      case 'applied':
        return 'уже откликались на эту вакансию';
      case 'applying':
        return this.cmd.apply
          ? null
          : 'отклик мог уйти до перезапуска агента; повторно не отправляем';
      case 'dry_run':
        return this.cmd.apply ? null : 'уже разобрана в тестовом режиме';
      case 'low_match':
        return rec.profileId === this.cmd.profile.id
          ? `уже оценена раньше: совпадение ${pct(rec.match ?? 0)}`
          : null;
      case 'passed':
        return rec.reason ?? 'откликнуться здесь нельзя';
      case 'given_up':
        return `оставлена после ${MAX_VACANCY_FAILURES} неудачных попыток: ${rec.reason ?? ''}`;
      case 'failed':
        return null;
    }
  }

  // Passes a vacancy over for good, in the state file, and says so once.
  private pass(v: Vacancy, reason: string, match: number): never {
    this.state.set_vacancy(this.vacancy_key(v), {
      status: 'passed',
      title: vacancy_label(v),
      match,
      reason,
      at: iso(),
    });
    this.skip(v, reason, match);
    throw new Passed(reason);
  }

  // One more failure of a vacancy; the last one allowed gives it up.
  private failed(v: Vacancy, reason: string): void {
    const key = this.vacancy_key(v);
    const rec = this.state.vacancy(key);
    if (rec && rec.status !== 'failed' && rec.status !== 'applying') return;
    // After a click the response may exist: the next attempt asks the board first.
    const clickedAt = rec?.status === 'applying' ? rec.at : rec?.clickedAt;
    const failures = (rec?.failures ?? 0) + 1;
    const given_up = failures >= MAX_VACANCY_FAILURES;
    this.state.set_vacancy(key, {
      status: given_up ? 'given_up' : 'failed',
      title: vacancy_label(v),
      match: rec?.match ?? 0,
      reason,
      failures,
      ...(clickedAt !== undefined ? { clickedAt } : {}),
      at: iso(),
    });
    if (given_up) this.skip(v, `оставлена после ${failures} неудачных попыток: ${reason}`, 0);
  }

  private excluded_reason(bv: BoardVacancy): string | null {
    const v = bv.vacancy;
    const p = this.cmd.profile;
    const hay = `${v.title}\n${v.company}`.toLowerCase();
    for (const entry of p.blacklist) {
      const e = entry.trim().toLowerCase();
      if (e && hay.includes(e)) return `в чёрном списке профиля: ${entry.trim()}`;
    }
    if (p.cities.length > 0 && v.city) {
      const in_city = p.cities.some((c) => c.trim().toLowerCase() === v.city!.toLowerCase());
      if (!in_city && !(p.remoteOk && v.remote)) return `другой город: ${v.city}`;
    }
    if (
      p.salaryFrom &&
      (v.currency === undefined || v.currency === 'RUR' || v.currency === 'RUB')
    ) {
      const top = v.salaryTo ?? v.salaryFrom;
      if (top !== undefined && top < p.salaryFrom)
        return `зарплата ниже желаемой: ${salary_text(v)}`;
    }
    return null;
  }

  // What the board says it cannot take, from its API's facts; kept for good.
  private board_reason(bv: BoardVacancy): string | null {
    if (bv.facts.archived) return 'вакансия в архиве';
    if (bv.facts.external_apply) return 'отклик только через сайт работодателя';
    if (bv.facts.has_test) return 'работодатель требует пройти тест';
    return null;
  }

  private async engine_call<T>(what: Promise<T>, c: Cycle): Promise<T> {
    try {
      const out = await what;
      c.engine_failures = 0;
      this.engine_answered();
      return out;
    } catch (e) {
      if (e instanceof EngineError && !e.down) c.engine_failures++;
      throw e;
    }
  }

  // The board's API where it answers; a captcha there is no sign-out, it only
  // means the pages are used alone for the rest of the run.
  private async board_api<T>(what: () => Promise<T>): Promise<T | null> {
    if (this.api_off) return null;
    try {
      return await what();
    } catch (e) {
      if (e instanceof Stopped) throw e;
      if (e instanceof BoardCaptcha) {
        this.api_off = true;
        log('the board API asks for a captcha; using its pages alone for this run');
      } else {
        log('board API call failed:', e);
      }
      return null;
    }
  }

  // The regions the site's own search page links, read once per run and only
  // for a city that neither the table nor the API places.
  private async regions_linked(
    site: JobSite,
    c: Cycle,
    session: LoadedState,
    country: string,
  ): Promise<Map<string, string>> {
    let links = this.regions.get(site.key);
    if (!links) {
      const page = await this.page_for(site, c, session);
      const q = { text: this.cmd.profile.role, areas: [country], remote: false };
      links = await region_links(page, site, q, this.pacer, this.stop);
      this.regions.set(site.key, links);
    }
    return links;
  }

  // The site's own search pages: the profile's cities by their area ids,
  // remote work across the site's country; null when nothing could be searched.
  private async search(
    site: JobSite,
    c: Cycle,
    session: LoadedState,
  ): Promise<BoardVacancy[] | null> {
    const p = this.cmd.profile;
    const country = country_area(this.setup.sites.board_country(site));
    const placed = await place_cities(p.cities, async (city) => {
      const id = await this.board_api(() => this.api.area_id(site, city, this.stop));
      if (id) return id;
      const links = await this.regions_linked(site, c, session, country.id);
      return links.get(city_key(city)) ?? null;
    });
    for (const city of placed.unplaced) {
      this.note(
        `${site.key}: город «${city}» не найден среди регионов площадки; по нему агент не ищет`,
      );
    }
    const queries: SearchQuery[] = [];
    if (p.cities.length === 0) queries.push({ text: p.role, areas: [country.id], remote: false });
    else if (placed.areas.length > 0) {
      queries.push({ text: p.role, areas: placed.areas.map((a) => a.id), remote: false });
    }
    if (p.remoteOk && p.cities.length > 0) {
      queries.push({ text: p.role, areas: [country.id], remote: true });
    }
    if (queries.length === 0) return null;
    const page = await this.page_for(site, c, session);
    const out = new Map<string, BoardVacancy>();
    for (const q of queries) {
      const r = await search_pages(page, site, q, this.pacer, this.stop);
      if (r.state === 'captcha') this.auth_lost(site, session, 'captcha on the search page');
      if (r.more) {
        const where = q.remote
          ? `удалённо (${country.name})`
          : placed.areas.map((a) => a.name).join(', ');
        this.note(
          `${site.key}: по запросу «${q.text}» (${where}) больше ${MAX_SEARCH_PAGES} страниц; агент смотрит первые ${MAX_SEARCH_PAGES}, новые вакансии сверху`,
        );
      }
      for (const card of r.cards) {
        if (!out.has(card.vacancy.id)) out.set(card.vacancy.id, { ...card, facts: no_facts() });
      }
    }
    return [...out.values()];
  }

  private async vacancy(
    site: JobSite,
    bv: BoardVacancy,
    c: Cycle,
    session: LoadedState,
  ): Promise<void> {
    const v = bv.vacancy;
    const key = this.vacancy_key(v);
    const rec = this.state.vacancy(key);
    const seen = this.seen_reason(rec);
    if (seen) return this.skip(v, seen, rec?.match ?? 0);
    const excluded = this.excluded_reason(bv);
    if (excluded) return this.skip(v, excluded, rec?.match ?? 0);
    if (c.listed.get(site.key)?.has(v.id)) return this.found_response(v, rec);

    if (!(await this.vacancy_page_allows(site, bv, c, session, rec))) return;
    await this.board_api(() => this.api.complete(site, bv, this.stop));
    const again = this.excluded_reason(bv);
    if (again) return this.skip(v, again, 0);
    const board = this.board_reason(bv);
    if (board) this.pass(v, board, 0);

    const score = await this.engine_call(this.engine.score(v, this.ctx, this.stop), c);
    emit({ type: 'score', vacancy: vacancy_label(v), match: score.match });
    const fit = score.decision ? score.decision === 'draft' : score.match >= FIT_THRESHOLD;
    if (!fit) {
      this.state.set_vacancy(key, {
        status: 'low_match',
        title: vacancy_label(v),
        match: score.match,
        profileId: this.cmd.profile.id,
        at: iso(),
      });
      const why = score.reason ? `: ${score.reason}` : '';
      return this.skip(v, `низкое совпадение ${pct(score.match)}${why}`, score.match);
    }
    emit({
      type: 'match',
      vacancy: vacancy_label(v),
      company: v.company,
      salary: salary_text(v),
      match: score.match,
      url: v.url,
      reason: score.reason || 'движок не объяснил оценку',
    });

    const letter = await this.letter(v, c);
    if (letter === null) return;

    if (!this.cmd.apply) {
      const at = iso();
      this.state.set_vacancy(key, {
        status: 'dry_run',
        title: vacancy_label(v),
        match: score.match,
        at,
      });
      emit({ type: 'send', vacancy: vacancy_label(v), at, dryRun: true });
      c.sends++;
      return;
    }
    await this.apply(site, bv, c, session, letter, score.match);
  }

  // A letter that passed every check, drafted again once when the first one
  // fails them; null when the second fails too (the vacancy is skipped).
  private async letter(v: Vacancy, c: Cycle): Promise<string | null> {
    const sources = {
      resume: this.ctx.resume.rawText,
      vacancy: [
        v.title,
        v.company,
        v.city ?? '',
        salary_text(v),
        v.requirements ?? '',
        v.description,
      ].join('\n'),
    };
    let feedback: string | undefined;
    for (let attempt = 0; attempt < 2; attempt++) {
      const t0 = Date.now();
      const raw = await this.engine_call(this.engine.draft(v, this.ctx, this.stop, feedback), c);
      const latency = Date.now() - t0;
      const checked = check_letter(raw, sources);
      if (checked.ok) {
        emit({
          type: 'letter',
          vacancy: vacancy_label(v),
          words: checked.words,
          latencyMs: latency,
        });
        return checked.text;
      }
      log(`letter for ${v.id} rejected: ${checked.why}`);
      feedback = checked.why;
    }
    const reason = `письмо не прошло проверку: ${feedback}`;
    this.skip(v, reason, 0);
    this.failed(v, reason);
    return null;
  }

  // Stops the site on a captcha or a lost session.
  private page_trouble(site: JobSite, session: LoadedState, s: PageState | null): void {
    if (s === 'captcha') this.auth_lost(site, session, 'captcha on the board');
    if (s === 'signed_out') this.auth_lost(site, session, 'signed out of the board', true);
  }

  // The vacancy's own page tells, without side effects, whether this user
  // already responded and whether the board takes a response here; it also
  // gives the vacancy's full text. Read before any letter is drafted.
  private async vacancy_page_allows(
    site: JobSite,
    bv: BoardVacancy,
    c: Cycle,
    session: LoadedState,
    rec: VacancyRecord | undefined,
  ): Promise<boolean> {
    const v = bv.vacancy;
    const key = this.vacancy_key(v);
    const label = vacancy_label(v);
    const page = await this.page_for(site, c, session);
    const shown = await open_vacancy_page(page, site, v.id, session.ok, this.pacer, this.stop);
    if (shown.description) v.description = shown.description;
    if (shown.state === 'signed_out' && !this.cmd.apply) return true; // the page is public
    this.page_trouble(site, session, shown.state);
    switch (shown.state) {
      case 'responded':
        this.found_response(v, rec);
        return false;
      case 'limit':
        if (this.cmd.apply) {
          this.limit_refused(v, c, rec?.match ?? 0);
          return false;
        }
        return true;
      case 'external':
        this.pass(v, 'отклик только через сайт работодателя', rec?.match ?? 0);
      case 'test_required':
        // Whether the questions can be left out shows only in the form.
        if (this.cmd.apply) return true;
        this.skip(v, QUESTIONS_DRY_REASON, rec?.match ?? 0);
        return false;
      default:
        return true;
    }
  }

  // The board shows this user's response to the vacancy. One a click of ours
  // may have made (a kill came before our note of it, or the board did not
  // confirm it then) is counted and told now; any other is the user's own.
  private found_response(v: Vacancy, rec: VacancyRecord | undefined): void {
    const key = this.vacancy_key(v);
    const label = vacancy_label(v);
    const match = rec?.match ?? 0;
    const clicked = rec?.status === 'applying' ? rec.at : rec?.clickedAt;
    if (clicked !== undefined) {
      this.state.set_vacancy(key, { status: 'applied', title: label, match, at: clicked });
      this.state.add_send(clicked);
      emit({ type: 'send', vacancy: label, at: clicked, dryRun: false });
      return;
    }
    this.state.set_vacancy(key, { status: 'applied', title: label, match, at: iso() });
    this.skip(v, 'на сайте уже есть ваш отклик на эту вакансию', match);
  }

  private async apply(
    site: JobSite,
    bv: BoardVacancy,
    c: Cycle,
    session: LoadedState,
    letter: string,
    match: number,
  ): Promise<void> {
    const v = bv.vacancy;
    const key = this.vacancy_key(v);
    const label = vacancy_label(v);
    const page = await this.page_for(site, c, session);
    // The vacancy page again, fresh after scoring and drafting.
    const shown = await open_vacancy_page(page, site, v.id, true, this.pacer, this.stop);
    if (shown.state !== 'ok' && shown.state !== 'test_required') {
      this.page_trouble(site, session, shown.state);
      if (shown.state === 'limit') return this.limit_refused(v, c, match);
      if (shown.state === 'responded') return this.found_response(v, this.state.vacancy(key));
      this.pass(v, 'откликнуться на этой странице нельзя', match);
    }
    // From the first click on the board may take the response: note it first,
    // so a kill cannot lead to a second one.
    const at = iso();
    let clicked = false;
    const note_click = (): void => {
      clicked = true;
      this.state.set_vacancy(key, { status: 'applying', title: label, match, at });
    };
    let out;
    try {
      out = await respond(
        page,
        site,
        letter,
        this.cmd.profile.role,
        this.pacer,
        note_click,
        this.stop,
      );
    } catch (e) {
      if (!clicked) this.state.forget_vacancy(key);
      throw e;
    }
    switch (out.kind) {
      case 'sent':
        this.sent(key, label, match, at, c, true, out.resume);
        return;
      case 'pass':
        this.state.forget_vacancy(key);
        this.pass(v, out.reason, match);
      case 'relocation': {
        this.state.forget_vacancy(key);
        const where = v.city ? ` (${v.city})` : '';
        this.pass(
          v,
          `площадка предупредила: «${out.text}»${where}; на переезд агент за вас не соглашается`,
          match,
        );
      }
      case 'no_resume': {
        // Nothing went: the form was left unsent.
        this.state.forget_vacancy(key);
        const reason = `отклик не отправлен: ${out.why}`;
        this.skip(v, reason, match);
        this.failed(v, reason);
        return;
      }
      case 'one_click': {
        // The click sent the response with the résumé the board chose; the
        // letter goes through the board's offer to add one.
        this.sent_one_click(key, label, match, at);
        const added = await send_letter_offer(page, letter, this.pacer, this.stop).catch(
          (e: unknown) => ({ ok: false, why: error_text(e) }),
        );
        if (!added.ok) log(`${label}: letter after one click not taken: ${added.why}`);
        this.note_send(label, at, c, added.ok);
        emit_info(
          added.ok
            ? `${label}: площадка отправила отклик в один клик со своим выбором резюме; письмо добавлено следом`
            : `${label}: площадка отправила отклик в один клик со своим выбором резюме; письмо добавить не удалось: ${added.why}`,
        );
        return;
      }
      case 'state':
        this.state.forget_vacancy(key);
        this.page_trouble(site, session, out.state);
        switch (out.state) {
          case 'limit':
            return this.limit_refused(v, c, match);
          case 'test_required':
            this.pass(v, QUESTIONS_REASON, match);
          case 'external':
            this.pass(v, 'отклик только через сайт работодателя', match);
          default:
            throw new FormError('страница отклика не похожа на форму отклика');
        }
      case 'unconfirmed': {
        // The click happened but the board said nothing we understand: the
        // responses list is the authority. Not there, it is a failed attempt,
        // and the next one looks at the list and the vacancy page first.
        const listed = await this.listed_now(site, c, session);
        if (listed?.has(v.id)) {
          this.sent(key, label, match, at, c, true, out.resume);
          return;
        }
        const reason =
          listed === null
            ? 'площадка не подтвердила отклик, а список откликов не открылся'
            : 'площадка не подтвердила отклик, и в списке откликов его нет';
        emit_error(`${label}: ${reason}`);
        this.failed(v, reason);
        return;
      }
    }
  }

  // The responses list read again now, or null when it could not be read.
  private async listed_now(
    site: JobSite,
    c: Cycle,
    session: LoadedState,
  ): Promise<Set<string> | null> {
    try {
      const page = await this.page_for(site, c, session);
      const r = await read_invitations(page, site, this.pacer, this.stop);
      if (r.state) return null;
      c.listed.set(site.key, r.responded);
      return r.responded;
    } catch (e) {
      if (e instanceof Stopped) throw e;
      log(`${site.key}: responses list not read:`, e);
      return null;
    }
  }

  private sent(
    key: string,
    label: string,
    match: number,
    at: string,
    c: Cycle,
    letter: boolean,
    resume?: string,
  ): void {
    this.state.set_vacancy(key, { status: 'applied', title: label, match, at });
    this.state.add_send(at);
    this.note_send(label, at, c, letter, resume);
  }

  private sent_one_click(key: string, label: string, match: number, at: string): void {
    this.state.set_vacancy(key, { status: 'applied', title: label, match, at });
    this.state.add_send(at);
  }

  private note_send(label: string, at: string, c: Cycle, letter: boolean, resume?: string): void {
    emit({
      type: 'send',
      vacancy: label,
      at,
      dryRun: false,
      letter,
      ...(resume !== undefined ? { resume } : {}),
    });
    c.sends++;
  }

  private limit_refused(v: Vacancy, c: Cycle, match: number): void {
    const at = iso();
    this.state.add_send(at);
    this.state.set_limit_refused(at);
    c.board_closed = true;
    this.skip(v, 'площадка отклонила отклик: исчерпан лимит откликов', match);
  }

  private async invitations(site: JobSite, c: Cycle, session: LoadedState): Promise<void> {
    try {
      const page = await this.page_for(site, c, session);
      const { state, invitations, responded, more } = await read_invitations(
        page,
        site,
        this.pacer,
        this.stop,
      );
      this.page_trouble(site, session, state);
      if (session.ok) this.state.set_auth_proven(site.key, session.mtime);
      if (more) {
        this.note(
          `${site.key}: в списке откликов больше ${MAX_NEGOTIATION_PAGES} страниц; приглашения агент читает на первых ${MAX_NEGOTIATION_PAGES}`,
        );
      }
      c.listed.set(site.key, responded);
      for (const inv of invitations) {
        const key = `${site.window_label}:${inv.key}`;
        if (this.state.invite_reported(key)) continue;
        this.state.add_invite(key, inv.at);
        emit({ type: 'invite', vacancy: inv.vacancy, company: inv.company, at: inv.at });
      }
    } catch (e) {
      if (e instanceof Stopped || e instanceof SiteStop || e instanceof LoadFailed) throw e;
      log(`${site.key}: reading invitations failed:`, e);
      emit_error(`${site.key}: не удалось прочитать приглашения: ${plain_error_words(e)}`);
    }
  }
}
