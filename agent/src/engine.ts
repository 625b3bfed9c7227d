// Text generation for scoring and letters: a local LM Studio or Ollama
// server, or the maker's backend. Every call has a time limit and fails with
// a text a person can act on; nothing here decides whether to send.

import type { EngineConfig, ResumeContext, SearchProfile } from './commands.js';
import { http_request, HttpError, json_or_null } from './http_client.js';
import type { Vacancy } from './vacancy.js';
import { salary_text } from './vacancy.js';

export interface Score {
  match: number;
  reason: string;
  decision?: 'skip' | 'draft';
}

export interface RunContext {
  profile: SearchProfile;
  resume: ResumeContext;
  apiUrl: string;
  sessionToken: string | null;
}

export interface Engine {
  readonly label: string;
  // One cheap call that proves the engine answers, before a cycle loads any
  // board page; settles what the engine record left open (the model).
  check(ctx: RunContext, signal?: AbortSignal): Promise<void>;
  score(v: Vacancy, ctx: RunContext, signal?: AbortSignal): Promise<Score>;
  // feedback: why the previous letter was rejected, for a second draft.
  draft(v: Vacancy, ctx: RunContext, signal?: AbortSignal, feedback?: string): Promise<string>;
}

export class EngineError extends Error {
  // Set when the engine gave no answer at all: its server unreachable, or silent past the time limit.
  down = false;
}

// The engine's server is not there, in words the user can act on.
export class EngineUnreachable extends EngineError {
  override down = true;
  constructor(
    readonly who: string,
    readonly base: string,
    detail: string,
  ) {
    super(
      `Движок ${who} по адресу ${base} недоступен (${detail}). Запустите его или выберите другой движок в Настройках`,
    );
  }
}

export class EngineSilent extends EngineError {
  override down = true;
  constructor(who: string, base: string, seconds: number) {
    super(
      `Движок ${who} по адресу ${base} не ответил за ${seconds} с. Проверьте, что он запущен и не занят другой работой, или выберите другой движок в Настройках`,
    );
  }
}

export const LMSTUDIO_DEFAULT = { baseUrl: 'http://localhost:1234' };
export const OLLAMA_DEFAULT = { baseUrl: 'http://localhost:11434' };

// Context for a prompt: its length in tokens (Cyrillic runs near 2.5 characters
// a token) plus room for the answer, rounded up to a power of two; Ollama's own
// default is small and cuts longer prompts silently.
export function context_for(chars: number): number {
  const need = Math.ceil(chars / 2.5) + 1024;
  let n = 4096;
  while (n < need && n < 131072) n *= 2;
  return n;
}

const EMBEDDING = /embed|bge-|e5-|minilm/i;

export function engine_timeout_ms(): number {
  const v = Number(process.env.TOLVO_ENGINE_TIMEOUT_MS);
  return Number.isFinite(v) && v > 0 ? v : 120_000;
}

const SCORE_SCHEMA = {
  type: 'object',
  properties: {
    match: { type: 'number', minimum: 0, maximum: 1 },
    reason: { type: 'string' },
  },
  required: ['match', 'reason'],
  additionalProperties: false,
};

function clip(text: string, n: number): string {
  return text.length > n ? text.slice(0, n) + '…' : text;
}

function vacancy_brief(v: Vacancy): string {
  return [
    `Должность: ${v.title}`,
    `Компания: ${v.company || 'не указана'}`,
    `Город: ${v.city ?? 'не указан'}${v.remote ? ' (можно удалённо)' : ''}`,
    `Зарплата: ${salary_text(v)}`,
    v.requirements ? `Требования: ${clip(v.requirements, 1500)}` : '',
    `Описание:\n${clip(v.description, 6000)}`,
  ]
    .filter(Boolean)
    .join('\n');
}

function profile_brief(p: SearchProfile, r: ResumeContext): string {
  return [
    `Ищет: ${p.role}${r.grade ? ` (${r.grade})` : ''}`,
    `Города: ${p.cities.join(', ') || 'любые'}${p.remoteOk ? '; удалённая работа подходит' : ''}`,
    p.salaryFrom ? `Зарплата от ${p.salaryFrom} ₽` : '',
    r.stack.length ? `Стек: ${r.stack.join(', ')}` : '',
  ]
    .filter(Boolean)
    .join('\n');
}

export function score_messages(v: Vacancy, ctx: RunContext): { system: string; user: string } {
  return {
    system:
      'Ты помогаешь соискателю отбирать вакансии. Оцени, насколько вакансия подходит кандидату, ' +
      'по резюме и пожеланиям. Ответь только JSON-объектом {"match": число от 0 до 1, "reason": ' +
      '"короткое объяснение по-русски, одно предложение"}.',
    user:
      `Кандидат:\n${profile_brief(ctx.profile, ctx.resume)}\n\nРезюме:\n${clip(ctx.resume.rawText, 8000)}` +
      `\n\nВакансия:\n${vacancy_brief(v)}`,
  };
}

export function letter_messages(
  v: Vacancy,
  ctx: RunContext,
  feedback?: string,
): { system: string; user: string } {
  const again = feedback
    ? `\n\nПредыдущий вариант письма отклонён: ${feedback}. Напиши письмо заново, не упоминая ничего, чего нет в резюме или в вакансии.`
    : '';
  return {
    system:
      'Ты пишешь сопроводительные письма к откликам на вакансии от имени кандидата. Пиши по-русски, ' +
      'от первого лица, 80–180 слов, без заголовка и без подписи с контактами. Используй только ' +
      'факты из резюме кандидата: не придумывай опыт, компании, цифры и навыки. Не оставляй ' +
      'заглушек вроде [имя] или {компания}. Ответь только текстом письма.',
    user: `Резюме кандидата:\n${clip(ctx.resume.rawText, 8000)}\n\nВакансия:\n${vacancy_brief(v)}${again}`,
  };
}

// Reads a score out of a model's answer text; anything else is an engine fault.
export function parse_score(text: string): Score {
  const start = text.indexOf('{');
  const end = text.lastIndexOf('}');
  const parsed = start >= 0 && end > start ? json_or_null(text.slice(start, end + 1)) : null;
  return check_score(parsed);
}

function check_score(v: unknown): Score {
  if (typeof v !== 'object' || v === null) throw new EngineError('движок ответил не JSON-оценкой');
  const r = v as Record<string, unknown>;
  const match = r.match;
  if (typeof match !== 'number' || !Number.isFinite(match) || match < 0 || match > 1) {
    throw new EngineError('в ответе движка нет оценки от 0 до 1');
  }
  const reason =
    typeof r.reason === 'string' ? r.reason : typeof r.reasoning === 'string' ? r.reasoning : '';
  const out: Score = { match, reason: clip(reason.replace(/\s+/g, ' ').trim(), 300) };
  if (r.decision === 'skip' || r.decision === 'draft') out.decision = r.decision;
  return out;
}

function trim_base(url: string, suffix: RegExp): string {
  return url.trim().replace(/\/+$/, '').replace(suffix, '');
}

function reply_error(who: string, status: number, text: string): EngineError {
  const body = json_or_null(text) as { error?: unknown } | null;
  const detail =
    typeof body?.error === 'string'
      ? body.error
      : typeof (body?.error as { message?: unknown } | undefined)?.message === 'string'
        ? String((body!.error as { message: string }).message)
        : text;
  return new EngineError(`${who}: HTTP ${status}${detail ? `: ${clip(detail.trim(), 200)}` : ''}`);
}

async function call_engine(
  who: string,
  base: string,
  method: 'GET' | 'POST',
  url: string,
  body?: unknown,
  signal?: AbortSignal,
  headers: Record<string, string> = {},
) {
  try {
    return await http_request({
      method,
      url,
      headers: { 'Content-Type': 'application/json', Accept: 'application/json', ...headers },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
      timeout_ms: engine_timeout_ms(),
      signal,
    });
  } catch (e) {
    if (e instanceof HttpError && e.kind === 'timeout') {
      throw new EngineSilent(who, base, Math.round(engine_timeout_ms() / 1000));
    }
    if (!(e instanceof HttpError)) throw e;
    if (e.kind === 'network') throw new EngineUnreachable(who, base, e.message);
    throw new EngineError(`${who}: ${e.message}`);
  }
}

// The models a local server lists.
async function model_names(
  who: string,
  base: string,
  url: string,
  read: (data: unknown) => unknown[],
  signal?: AbortSignal,
): Promise<string[]> {
  const res = await call_engine(who, base, 'GET', url, undefined, signal);
  if (res.status < 200 || res.status > 299) throw reply_error(who, res.status, res.text);
  return read(json_or_null(res.text)).filter((n): n is string => typeof n === 'string');
}

function lmstudio(cfg: EngineConfig): Engine {
  const base = trim_base(cfg.baseUrl || LMSTUDIO_DEFAULT.baseUrl, /\/v1$/);
  const who = 'LM Studio';
  let structured = true;
  const post = (body: unknown, signal?: AbortSignal) =>
    call_engine(who, base, 'POST', `${base}/v1/chat/completions`, body, signal);
  async function chat(
    model: string,
    sys: string,
    user: string,
    schema: object | null,
    signal?: AbortSignal,
  ): Promise<string> {
    const body: Record<string, unknown> = {
      model,
      messages: [
        { role: 'system', content: sys },
        { role: 'user', content: user },
      ],
      temperature: 0.3,
      stream: false,
    };
    if (schema && structured) {
      body.response_format = {
        type: 'json_schema',
        json_schema: { name: 'answer', strict: true, schema },
      };
    }
    let res = await post(body, signal);
    if (res.status >= 400 && res.status < 500 && body.response_format) {
      // Older servers and some models refuse structured output: ask for plain text.
      structured = false;
      delete body.response_format;
      res = await post(body, signal);
    }
    if (res.status < 200 || res.status > 299) throw reply_error(who, res.status, res.text);
    const data = json_or_null(res.text) as {
      choices?: { message?: { content?: unknown } }[];
    } | null;
    const content = data?.choices?.[0]?.message?.content;
    if (typeof content !== 'string') throw new EngineError(`${who}: ответ без текста`);
    return content;
  }
  return local_engine(who, base, cfg.model, { path: '/v1/models', list: 'data', name: 'id' }, chat);
}

// Where a local server lists its models: the list member and each model's name member.
interface ModelList {
  path: string;
  list: string;
  name: string;
}

type Chat = (
  model: string,
  sys: string,
  user: string,
  schema: object | null,
  signal?: AbortSignal,
) => Promise<string>;

function local_engine(
  who: string,
  base: string,
  named: string | undefined,
  models: ModelList,
  chat: Chat,
): Engine {
  let model = named || '';
  const list = (signal?: AbortSignal) =>
    model_names(
      who,
      base,
      base + models.path,
      (d) => {
        const items = (d as Record<string, unknown> | null)?.[models.list];
        return Array.isArray(items)
          ? items.map((m) => (m as Record<string, unknown> | null)?.[models.name])
          : [];
      },
      signal,
    );
  // The first chat model the server lists, for an engine record that names none.
  const resolve = async (signal?: AbortSignal): Promise<string> => {
    if (model) return model;
    const chat = (await list(signal)).find((n) => !EMBEDDING.test(n));
    if (!chat) {
      throw new EngineError(
        `${who} по адресу ${base} не предлагает ни одной модели для чата; загрузите модель или выберите её в Настройках`,
      );
    }
    model = chat;
    return model;
  };
  return {
    get label() {
      return model ? `${who} (${model})` : `${who} (первая модель сервера)`;
    },
    // The model list: the server's cheapest answer.
    check: async (_ctx, signal) => {
      if (model) await list(signal);
      else await resolve(signal);
    },
    async score(v, ctx, signal) {
      const m = score_messages(v, ctx);
      return parse_score(await chat(await resolve(signal), m.system, m.user, SCORE_SCHEMA, signal));
    },
    async draft(v, ctx, signal, feedback) {
      const m = letter_messages(v, ctx, feedback);
      return chat(await resolve(signal), m.system, m.user, null, signal);
    },
  };
}

function ollama(cfg: EngineConfig): Engine {
  const base = trim_base(cfg.baseUrl || OLLAMA_DEFAULT.baseUrl, /\/api$/);
  const who = 'Ollama';
  async function chat(
    model: string,
    sys: string,
    user: string,
    schema: object | null,
    signal?: AbortSignal,
  ): Promise<string> {
    const body: Record<string, unknown> = {
      model,
      messages: [
        { role: 'system', content: sys },
        { role: 'user', content: user },
      ],
      stream: false,
      options: { temperature: 0.3, num_ctx: context_for(sys.length + user.length) },
    };
    if (schema) body.format = schema;
    const res = await call_engine(who, base, 'POST', `${base}/api/chat`, body, signal);
    if (res.status < 200 || res.status > 299) throw reply_error(who, res.status, res.text);
    const data = json_or_null(res.text) as { message?: { content?: unknown } } | null;
    const content = data?.message?.content;
    if (typeof content !== 'string') throw new EngineError(`${who}: ответ без текста`);
    return content;
  }
  return local_engine(
    who,
    base,
    cfg.model,
    { path: '/api/tags', list: 'models', name: 'name' },
    chat,
  );
}

function backend_vacancy(v: Vacancy): Record<string, unknown> {
  const out: Record<string, unknown> = {
    url: v.url,
    source: v.source,
    title: v.title,
    company: v.company,
    description: v.description,
  };
  for (const k of [
    'city',
    'remote',
    'salaryFrom',
    'salaryTo',
    'currency',
    'requirements',
  ] as const) {
    if (v[k] !== undefined) out[k] = v[k];
  }
  return out;
}

function cloud(cfg: EngineConfig): Engine {
  const who = 'Tolvo Cloud';
  async function call(
    path: string,
    ctx: RunContext,
    body: Record<string, unknown> | null,
    signal?: AbortSignal,
  ) {
    if (!ctx.apiUrl) throw new EngineError(`${who}: не задан адрес сервера`);
    if (!ctx.sessionToken) throw new EngineError(`${who}: нет токена сессии, войдите в аккаунт`);
    const base = ctx.apiUrl.replace(/\/+$/, '');
    const res = await call_engine(
      who,
      base,
      body ? 'POST' : 'GET',
      base + path,
      body ? { profileId: ctx.profile.id, resume: ctx.resume, ...body, provider: cfg } : undefined,
      signal,
      { Authorization: `Bearer ${ctx.sessionToken}` },
    );
    if (res.status === 401 || res.status === 403) {
      throw new EngineError(`${who}: сессия недействительна (HTTP ${res.status}), войдите снова`);
    }
    if (res.status < 200 || res.status > 299) throw reply_error(who, res.status, res.text);
    const data = json_or_null(res.text);
    if (data === null) throw new EngineError(`${who}: ответ не JSON`);
    return data as Record<string, unknown>;
  }
  return {
    label: who,
    // The account's quota: a cheap answer that also proves the session.
    async check(ctx, signal) {
      await call('/api/v1/quota', ctx, null, signal);
    },
    async score(v, ctx, signal) {
      const data = await call('/api/v1/score', ctx, { vacancies: [backend_vacancy(v)] }, signal);
      const scores = Array.isArray(data.scores) ? (data.scores as Record<string, unknown>[]) : [];
      const mine = scores.find((s) => s && s.vacancyUrl === v.url) ?? scores[0];
      return check_score(mine ?? null);
    },
    async draft(v, ctx, signal) {
      // The backend writes its own letter; a rejected one is simply asked for again.
      const data = await call('/api/v1/draft', ctx, { vacancy: backend_vacancy(v) }, signal);
      const letter = (data.draft as { letter?: unknown } | undefined)?.letter;
      if (typeof letter !== 'string') throw new EngineError(`${who}: в ответе нет письма`);
      return letter;
    },
  };
}

export function make_engine(cfg: EngineConfig | null): Engine {
  const c = cfg ?? { providerId: 'lmstudio_local' };
  switch (c.providerId) {
    case 'lmstudio_local':
      return lmstudio(c);
    case 'ollama_local':
      return ollama(c);
    case 'varnel_cloud':
      return cloud(c);
    default:
      throw new EngineError(
        `движок «${c.providerId}» агент не поддерживает; выберите Tolvo Cloud, LM Studio или Ollama`,
      );
  }
}
