// What the agent must remember across kills: vacancies handled, applications
// made or under way, invitations reported, and the board's rolling send log.
// Kept in one file in storageDir, rewritten atomically after every change.

import { mkdirSync, readFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { log } from './log.js';
import { write_private_file } from './private_file.js';

// passed: the board cannot take a response here (external form, questionnaire);
// failed: tried and failed `failures` times, tried again; given_up: failed too often.
export type VacancyStatus =
  'applied' | 'applying' | 'dry_run' | 'low_match' | 'passed' | 'failed' | 'given_up';

export interface VacancyRecord {
  status: VacancyStatus;
  title: string;
  match?: number;
  profileId?: string;
  reason?: string;
  failures?: number;
  // When a click of ours may have sent a response the board did not confirm:
  // if the board shows one later, it is ours, made then.
  clickedAt?: string;
  at: string;
}

interface StateData {
  version: 1;
  vacancies: Record<string, VacancyRecord>;
  // Times of applications to the board (and of attempts it refused for its limit).
  sends: string[];
  invites: Record<string, string>;
  limitRefusedAt?: string;
  // Site key -> modification time of the storage-state file that failed sign-in checks.
  authBlocked: Record<string, number>;
  // Site key -> modification time of the storage-state file the site last took as signed in.
  authProven?: Record<string, number>;
}

export const STATE_FILE = 'agent-state.json';
const DAY_MS = 24 * 60 * 60 * 1000;
const MAX_VACANCIES = 20000;

function empty(): StateData {
  return { version: 1, vacancies: {}, sends: [], invites: {}, authBlocked: {} };
}

function is_obj(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export class AgentState {
  private constructor(
    readonly path: string,
    private data: StateData,
  ) {}

  // A file that cannot be read as our state is moved aside, not overwritten,
  // and reported, so nothing the user may want back is lost silently.
  static open(dir: string): { state: AgentState; warning?: string } {
    mkdirSync(dir, { recursive: true });
    const path = join(dir, STATE_FILE);
    let text: string;
    try {
      text = readFileSync(path, 'utf8');
    } catch {
      return { state: new AgentState(path, empty()) };
    }
    const parsed = AgentState.read(text);
    if (parsed) return { state: new AgentState(path, parsed) };
    const aside = `${path}.broken-${Date.now()}`;
    try {
      renameSync(path, aside);
    } catch (e) {
      log('cannot move broken state file aside:', e);
    }
    return {
      state: new AgentState(path, empty()),
      warning: `файл состояния агента повреждён, сохранён как ${aside}; начинаем с чистого состояния`,
    };
  }

  private static read(text: string): StateData | null {
    let v: unknown;
    try {
      v = JSON.parse(text);
    } catch {
      return null;
    }
    if (!is_obj(v) || v.version !== 1) return null;
    const out = empty();
    if (is_obj(v.vacancies)) {
      for (const [k, r] of Object.entries(v.vacancies)) {
        if (is_obj(r) && typeof r.status === 'string' && typeof r.at === 'string') {
          out.vacancies[k] = r as unknown as VacancyRecord;
        }
      }
    }
    if (Array.isArray(v.sends)) out.sends = v.sends.filter((s) => typeof s === 'string');
    if (is_obj(v.invites)) {
      for (const [k, at] of Object.entries(v.invites))
        if (typeof at === 'string') out.invites[k] = at;
    }
    if (typeof v.limitRefusedAt === 'string') out.limitRefusedAt = v.limitRefusedAt;
    if (is_obj(v.authBlocked)) {
      for (const [k, m] of Object.entries(v.authBlocked)) {
        if (typeof m === 'number') out.authBlocked[k] = m;
      }
    }
    if (is_obj(v.authProven)) {
      out.authProven = {};
      for (const [k, m] of Object.entries(v.authProven)) {
        if (typeof m === 'number') out.authProven[k] = m;
      }
    }
    return out;
  }

  save(): void {
    write_private_file(this.path, JSON.stringify(this.data));
  }

  vacancy(key: string): VacancyRecord | undefined {
    return this.data.vacancies[key];
  }

  set_vacancy(key: string, rec: VacancyRecord): void {
    delete this.data.vacancies[key];
    this.data.vacancies[key] = rec;
    this.prune_vacancies();
    this.save();
  }

  forget_vacancy(key: string): void {
    if (!(key in this.data.vacancies)) return;
    delete this.data.vacancies[key];
    this.save();
  }

  private prune_vacancies(): void {
    const keys = Object.keys(this.data.vacancies);
    let excess = keys.length - MAX_VACANCIES;
    for (const k of keys) {
      if (excess <= 0) break;
      const s = this.data.vacancies[k]!.status;
      if (s === 'applied' || s === 'applying') continue;
      delete this.data.vacancies[k];
      excess--;
    }
  }

  // Applications in the 24 hours before now; a send that looks later than now
  // (the clock was set back) still counts, so the limit is never undercounted.
  sends_in_window(now: number = Date.now()): string[] {
    return this.data.sends.filter((s) => {
      const t = Date.parse(s);
      return Number.isFinite(t) && t > now - DAY_MS;
    });
  }

  // When the oldest send in the window leaves it.
  window_frees_at(now: number = Date.now()): number {
    const times = this.sends_in_window(now).map((s) => Date.parse(s));
    return times.length === 0 ? now : Math.min(...times) + DAY_MS;
  }

  add_send(at: string): void {
    const now = Date.now();
    this.data.sends = [...this.sends_in_window(now), at];
    this.save();
  }

  limit_refused_at(): number | null {
    const t = this.data.limitRefusedAt ? Date.parse(this.data.limitRefusedAt) : NaN;
    return Number.isFinite(t) ? t : null;
  }

  set_limit_refused(at: string): void {
    this.data.limitRefusedAt = at;
    this.save();
  }

  invite_reported(key: string): boolean {
    return key in this.data.invites;
  }

  add_invite(key: string, at: string): void {
    this.data.invites[key] = at;
    this.save();
  }

  auth_blocked(site: string): number | undefined {
    return this.data.authBlocked[site];
  }

  set_auth_blocked(site: string, mtime: number | null): void {
    if (mtime === null) {
      if (!(site in this.data.authBlocked)) return;
      delete this.data.authBlocked[site];
    } else {
      this.data.authBlocked[site] = mtime;
    }
    this.save();
  }

  auth_proven(site: string): number | undefined {
    return this.data.authProven?.[site];
  }

  set_auth_proven(site: string, mtime: number): void {
    if (this.data.authProven?.[site] === mtime) return;
    this.data.authProven = { ...this.data.authProven, [site]: mtime };
    this.save();
  }
}
