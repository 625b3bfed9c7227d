// A search run ("start"): cycles over the listed sites until stopped. Each
// cycle searches, filters, scores, drafts and applies (or, in test mode, only
// reports what it would send), then waits for the next cycle.

import type { Browser, BrowserContext, Page } from 'playwright-core';
import { AgentState } from './agent_state.js';
import type { VacancyRecord } from './agent_state.js';
import { BoardApi, BoardCaptcha } from './board_api.js';
import type { BoardVacancy } from './board_api.js';
import {
  FormError,
  open_response_form,
  open_vacancy_page,
  read_invitations,
  submit_response,
} from './board_pages.js';
import type { PageState } from './board_pages.js';
import type { BrowserSetup } from './browser.js';
import { launch_browser, new_context } from './browser.js';
import type { StartCommand } from './commands.js';
import { EngineError, make_engine } from './engine.js';
import type { Engine, RunContext } from './engine.js';
import { emit, emit_error, emit_info } from './events.js';
import type { JobSite } from './job_sites.js';
import { check_letter } from './letter_check.js';
import { error_text, log } from './log.js';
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
// A zero or tiny interval would make the agent hammer the sites and flood the feed.
export const MIN_CYCLE_INTERVAL_MS = 30_000;

class SiteStop extends Error {}

interface Cycle {
  sends: number;
  engine_failures: number;
  board_closed: boolean;
  browser?: Browser;
  browser_failed?: string;
  contexts: Map<string, { context: BrowserContext; page: Page }>;
}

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
  private api: BoardApi;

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
    const mode = this.cmd.apply ? 'боевой режим' : 'тестовый режим: отклики не отправляются';
    emit_info(`Агент запущен (${mode}), движок: ${this.engine.label}`);
    while (!this.stop.aborted) {
      await this.cycle();
      if (this.stop.aborted) break;
      const interval = Math.max(this.cmd.cycleIntervalMs, MIN_CYCLE_INTERVAL_MS);
      emit({
        type: 'wait',
        nextRunAt: iso(Date.now() + interval),
        reason: 'следующий цикл поиска',
      });
      try {
        await sleep(interval, this.stop);
      } catch (e) {
        if (e instanceof Stopped) break;
        throw e;
      }
    }
  }

  private async cycle(): Promise<void> {
    const c: Cycle = { sends: 0, engine_failures: 0, board_closed: false, contexts: new Map() };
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
          emit_info(`Поиск и отклики на ${key} агент пока не делает; площадка пропущена`);
          continue;
        }
        try {
          await this.board_site(site, c);
        } catch (e) {
          if (e instanceof Stopped) break;
          if (e instanceof SiteStop) continue;
          log(`site ${key} failed:`, e);
          emit_error(`${key}: поиск не удался: ${error_text(e)}`);
        }
      }
    } finally {
      await c.browser?.close().catch(() => undefined);
    }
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

  private auth_lost(site: JobSite, session: LoadedState, why: string): never {
    log(`${site.key}: ${why}`);
    if (session.ok) this.state.set_auth_blocked(site.key, session.mtime);
    emit({ type: 'auth_required', platform: site.key });
    throw new SiteStop(why);
  }

  private async page_for(site: JobSite, c: Cycle, session: LoadedState): Promise<Page> {
    if (!session.ok) throw new Error('нет сессии');
    const have = c.contexts.get(site.key);
    if (have) return have.page;
    if (c.browser_failed === undefined && !c.browser) {
      try {
        c.browser = await launch_browser(this.setup, true);
      } catch (e) {
        c.browser_failed = error_text(e);
        log('browser launch failed:', e);
      }
    }
    if (!c.browser) {
      emit_error(`${site.key}: не удалось запустить браузер: ${c.browser_failed ?? ''}`);
      throw new SiteStop('no browser');
    }
    const context = await new_context(c.browser, this.setup, session.state);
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

    let found: BoardVacancy[];
    try {
      found = await this.api.search(site, this.cmd.profile, this.stop);
    } catch (e) {
      if (e instanceof BoardCaptcha) this.auth_lost(site, session, 'captcha on vacancy search');
      throw e;
    }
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
      try {
        await this.vacancy(site, bv, c, session);
      } catch (e) {
        if (e instanceof Stopped || e instanceof SiteStop) throw e;
        if (e instanceof BoardCaptcha) this.auth_lost(site, session, 'captcha on vacancy page');
        log(`vacancy ${bv.vacancy.id} failed:`, e);
        emit_error(`${vacancy_label(bv.vacancy)}: ${error_text(e)}`);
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
    }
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
    if (bv.facts.archived) return 'вакансия в архиве';
    if (bv.facts.external_apply) return 'отклик только через сайт работодателя';
    if (bv.facts.has_test) return 'работодатель требует пройти тест';
    return null;
  }

  private async engine_call<T>(what: Promise<T>, c: Cycle): Promise<T> {
    try {
      const out = await what;
      c.engine_failures = 0;
      return out;
    } catch (e) {
      if (e instanceof EngineError) c.engine_failures++;
      throw e;
    }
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

    if (this.cmd.apply && !(await this.vacancy_page_allows(site, bv, c, session, rec))) return;

    await this.api.complete(site, bv, this.stop);
    const again = this.excluded_reason(bv);
    if (again) return this.skip(v, again, 0);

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
    });

    const t0 = Date.now();
    const raw = await this.engine_call(this.engine.draft(v, this.ctx, this.stop), c);
    const latency = Date.now() - t0;
    const letter = check_letter(raw);
    if (!letter.ok) {
      c.engine_failures++;
      throw new EngineError(`письмо не отправлено: ${letter.why}`);
    }
    emit({ type: 'letter', vacancy: vacancy_label(v), words: letter.words, latencyMs: latency });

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
    await this.apply(site, bv, c, session, letter.text, score.match);
  }

  // Stops the site on a captcha or a lost session.
  private page_trouble(site: JobSite, session: LoadedState, s: PageState): void {
    if (s === 'captcha') this.auth_lost(site, session, 'captcha on the board');
    if (s === 'signed_out') this.auth_lost(site, session, 'signed out of the board');
  }

  // The vacancy's own page tells, without side effects, whether this user
  // already responded; checked before any letter is drafted.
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
    const shown = await open_vacancy_page(page, site, v.id, this.pacer, this.stop);
    this.page_trouble(site, session, shown);
    if (shown === 'sent' && rec?.status === 'applying') {
      // A kill came between our click and our note of it: the response exists.
      this.state.set_vacancy(key, { ...rec, status: 'applied' });
      this.state.add_send(rec.at);
      emit({ type: 'send', vacancy: label, at: rec.at, dryRun: false });
      return false;
    }
    if (shown === 'sent') {
      this.state.set_vacancy(key, {
        status: 'applied',
        title: label,
        match: rec?.match ?? 0,
        at: iso(),
      });
      this.skip(v, 'на сайте уже есть ваш отклик на эту вакансию', rec?.match ?? 0);
      return false;
    }
    if (shown === 'limit') {
      this.limit_refused(v, c, rec?.match ?? 0);
      return false;
    }
    if (shown === 'external' || shown === 'test_required') {
      const why =
        shown === 'external'
          ? 'отклик только через сайт работодателя'
          : 'работодатель требует пройти тест';
      this.skip(v, why, rec?.match ?? 0);
      return false;
    }
    return true;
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
    // From here on the board may take the response: note it first, so a kill
    // cannot lead to a second one.
    const at = iso();
    this.state.set_vacancy(key, { status: 'applying', title: label, match, at });
    let before: PageState;
    try {
      before = await open_response_form(page, site, v.id, this.pacer, this.stop);
    } catch (e) {
      // No form was shown, so no click of ours can have sent anything.
      this.state.forget_vacancy(key);
      throw e;
    }
    if (before === 'sent') {
      // The board took the response on opening its form, without our letter.
      this.sent(key, label, match, at, c);
      emit_info(`${label}: площадка приняла отклик сразу, без сопроводительного письма`);
      return;
    }
    if (before !== 'form') {
      this.state.forget_vacancy(key);
      this.page_trouble(site, session, before);
      switch (before) {
        case 'limit':
          return this.limit_refused(v, c, match);
        case 'test_required':
          return this.skip(v, 'работодатель требует пройти тест', match);
        case 'external':
          return this.skip(v, 'отклик только через сайт работодателя', match);
        default:
          throw new FormError('страница отклика не похожа на форму отклика');
      }
    }
    let clicked = false;
    let after: PageState;
    try {
      after = await submit_response(
        page,
        site,
        letter,
        this.pacer,
        () => (clicked = true),
        this.stop,
      );
    } catch (e) {
      // Before the click nothing was sent; after it the response may exist.
      if (!clicked) this.state.forget_vacancy(key);
      throw e;
    }
    switch (after) {
      case 'sent':
        this.sent(key, label, match, at, c);
        return;
      case 'limit':
        this.state.forget_vacancy(key);
        return this.limit_refused(v, c, match);
      case 'captcha':
      case 'signed_out':
        this.state.forget_vacancy(key);
        return this.page_trouble(site, session, after);
      default:
        // The click happened but the board said nothing we understand: the
        // response may exist, so the next cycle asks the vacancy page first.
        throw new FormError(
          'не удалось подтвердить отправку отклика; проверим на сайте в следующем цикле',
        );
    }
  }

  private sent(key: string, label: string, match: number, at: string, c: Cycle): void {
    this.state.set_vacancy(key, { status: 'applied', title: label, match, at });
    this.state.add_send(at);
    emit({ type: 'send', vacancy: label, at, dryRun: false });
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
      const { state, invitations } = await read_invitations(page, site, this.pacer, this.stop);
      this.page_trouble(site, session, state);
      for (const inv of invitations) {
        const key = `${site.window_label}:${inv.key}`;
        if (this.state.invite_reported(key)) continue;
        this.state.add_invite(key, inv.at);
        emit({ type: 'invite', vacancy: inv.vacancy, company: inv.company, at: inv.at });
      }
    } catch (e) {
      if (e instanceof Stopped || e instanceof SiteStop) throw e;
      emit_error(`${site.key}: не удалось прочитать приглашения: ${error_text(e)}`);
    }
  }
}
