// Reading the client's command lines (SidecarCommand). A line that is not a
// well-formed command gives a text for an "error" event, never an exception.
// The start defaults are the client's and the page's too (shared.json).

import shared from './shared.json' with { type: 'json' };

export interface EngineConfig {
  providerId: string;
  apiKey?: string;
  baseUrl?: string;
  model?: string;
}

export interface SearchProfile {
  id: string;
  role: string;
  cities: string[];
  salaryFrom?: number;
  remoteOk: boolean;
  blacklist: string[];
}

export interface ResumeContext {
  role: string;
  grade?: string;
  cities: string[];
  highlights: string[];
  stack: string[];
  rawText: string;
}

export interface StartCommand {
  kind: 'start';
  apiUrl: string;
  apply: boolean;
  cycleIntervalMs: number;
  engine: EngineConfig | null;
  maxPerCycle: number;
  platforms: string[];
  profile: SearchProfile;
  resume: ResumeContext;
  sessionToken: string | null;
  storageDir: string;
}

export interface ConnectCommand {
  kind: 'connect';
  platform: string;
  storageDir: string;
}

export interface AuthStartCommand {
  kind: 'auth_start';
  platforms: string[];
  storageDir: string;
}

export interface PauseCommand {
  kind: 'pause';
}

export type SidecarCommand = StartCommand | ConnectCommand | AuthStartCommand | PauseCommand;

export type Parsed = { ok: true; command: SidecarCommand } | { ok: false; error: string };

type Obj = Record<string, unknown>;

class Bad extends Error {}

function is_obj(v: unknown): v is Obj {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function need_text(o: Obj, key: string, where: string): string {
  const v = o[key];
  if (v === undefined) throw new Bad(`${where}: нет поля "${key}"`);
  if (typeof v !== 'string') throw new Bad(`${where}: поле "${key}" должно быть строкой`);
  return v;
}

function opt_text(o: Obj, key: string, where: string): string | undefined {
  const v = o[key];
  if (v === undefined || v === null) return undefined;
  if (typeof v !== 'string') throw new Bad(`${where}: поле "${key}" должно быть строкой`);
  return v;
}

function text_list(o: Obj, key: string, where: string, required: boolean): string[] {
  const v = o[key];
  if (v === undefined || v === null) {
    if (required) throw new Bad(`${where}: нет поля "${key}"`);
    return [];
  }
  if (!Array.isArray(v) || !v.every((x) => typeof x === 'string')) {
    throw new Bad(`${where}: поле "${key}" должно быть списком строк`);
  }
  return v as string[];
}

function opt_count(o: Obj, key: string, where: string, fallback: number, max: number): number {
  const v = o[key];
  if (v === undefined || v === null) return fallback;
  if (typeof v !== 'number' || !Number.isInteger(v) || v < 0 || v > max) {
    throw new Bad(`${where}: поле "${key}" должно быть неотрицательным целым числом`);
  }
  return v;
}

function read_engine(v: unknown): EngineConfig | null {
  if (v === undefined || v === null) return null;
  if (!is_obj(v)) throw new Bad('start: поле "engine" должно быть объектом');
  const e: EngineConfig = { providerId: need_text(v, 'providerId', 'start.engine') };
  const apiKey = opt_text(v, 'apiKey', 'start.engine');
  const baseUrl = opt_text(v, 'baseUrl', 'start.engine');
  const model = opt_text(v, 'model', 'start.engine');
  if (apiKey !== undefined) e.apiKey = apiKey;
  if (baseUrl !== undefined) e.baseUrl = baseUrl;
  if (model !== undefined) e.model = model;
  return e;
}

function read_profile(v: unknown): SearchProfile {
  if (v === undefined) throw new Bad('start: нет поля "profile"');
  if (!is_obj(v)) throw new Bad('start: поле "profile" должно быть объектом');
  const where = 'start.profile';
  const role = need_text(v, 'role', where);
  if (role.trim() === '') throw new Bad(`${where}: пустая должность`);
  const p: SearchProfile = {
    id: opt_text(v, 'id', where) ?? '',
    role,
    cities: text_list(v, 'cities', where, false),
    remoteOk: v.remoteOk === true,
    blacklist: text_list(v, 'blacklist', where, false),
  };
  const salary = v.salaryFrom;
  if (salary !== undefined && salary !== null) {
    if (typeof salary !== 'number' || !Number.isFinite(salary) || salary < 0) {
      throw new Bad(`${where}: поле "salaryFrom" должно быть числом`);
    }
    if (salary > 0) p.salaryFrom = salary;
  }
  return p;
}

function read_resume(v: unknown): ResumeContext {
  if (v === undefined) throw new Bad('start: нет поля "resume"');
  if (!is_obj(v)) throw new Bad('start: поле "resume" должно быть объектом');
  const where = 'start.resume';
  const r: ResumeContext = {
    role: opt_text(v, 'role', where) ?? '',
    cities: text_list(v, 'cities', where, false),
    highlights: text_list(v, 'highlights', where, false),
    stack: text_list(v, 'stack', where, false),
    rawText: need_text(v, 'rawText', where),
  };
  const grade = opt_text(v, 'grade', where);
  if (grade !== undefined) r.grade = grade;
  return r;
}

function storage_dir(o: Obj, where: string): string {
  const dir = need_text(o, 'storageDir', where);
  if (dir === '') throw new Bad(`${where}: пустое поле "storageDir"`);
  return dir;
}

export function parse_command(line: string): Parsed {
  let data: unknown;
  try {
    data = JSON.parse(line);
  } catch {
    return { ok: false, error: 'команда не в формате JSON' };
  }
  if (!is_obj(data)) return { ok: false, error: 'команда должна быть JSON-объектом' };
  try {
    const kind = data.kind;
    if (typeof kind !== 'string') throw new Bad('в команде нет поля "kind"');
    switch (kind) {
      case 'pause':
        return { ok: true, command: { kind } };
      case 'connect':
        return {
          ok: true,
          command: {
            kind,
            platform: need_text(data, 'platform', kind),
            storageDir: storage_dir(data, kind),
          },
        };
      case 'auth_start':
        return {
          ok: true,
          command: {
            kind,
            platforms: text_list(data, 'platforms', kind, true),
            storageDir: storage_dir(data, kind),
          },
        };
      case 'start':
        return {
          ok: true,
          command: {
            kind,
            apiUrl: opt_text(data, 'apiUrl', kind) ?? '',
            apply: data.apply === true,
            cycleIntervalMs: opt_count(
              data,
              'cycleIntervalMs',
              kind,
              shared.start_defaults.cycleIntervalMs,
              Number.MAX_SAFE_INTEGER,
            ),
            engine: read_engine(data.engine),
            maxPerCycle: opt_count(
              data,
              'maxPerCycle',
              kind,
              shared.start_defaults.maxPerCycle,
              0xffffffff,
            ),
            platforms: text_list(data, 'platforms', kind, true),
            profile: read_profile(data.profile),
            resume: read_resume(data.resume),
            sessionToken: opt_text(data, 'sessionToken', kind) ?? null,
            storageDir: storage_dir(data, kind),
          },
        };
      default:
        return { ok: false, error: `неизвестная команда: ${kind.slice(0, 80)}` };
    }
  } catch (e) {
    if (e instanceof Bad) return { ok: false, error: e.message };
    throw e;
  }
}
