// Every agent event kind described once: its line on the agent screen
// (`last`), its row and its "now" line in the feed, its icon. Members are
// read without shape checks: one that is missing or not a plain value shows
// as an empty place rather than "undefined".

import { ruFormatter } from "./ru_format";
import type { AgentEvent } from "./types";

export type EventKind =
  | "scan"
  | "score"
  | "match"
  | "skip"
  | "letter"
  | "send"
  | "wait"
  | "invite"
  | "auth_required"
  | "auth_open"
  | "auth_ok"
  | "info"
  | "error";

export type Glyph =
  "magnifier" | "target" | "skip" | "envelope" | "dart" | "clock" | "calendar" | "warning" | "tick" | "mark";

export interface KindLook {
  color: string;
  glyph: Glyph;
  /** Grey and slate kinds sit on a neutral disc instead of a tint of their colour. */
  neutral: boolean;
}

interface KindText {
  last: (event: AgentEvent) => string;
  row: (event: AgentEvent) => string;
  /** The present tense; undefined means the row's text, null means no "now" line. */
  now?: ((event: AgentEvent) => string) | null;
  look: KindLook;
}

function field(event: AgentEvent, name: string): string {
  const value = event[name];
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

/** A fraction as a whole percentage, halves going up (0.285 is 29, not 28 by float noise). */
export function percentOf(match: unknown): string {
  if (typeof match !== "number" || !Number.isFinite(match)) return "";
  return String(Math.round(Number((match * 100).toFixed(9))));
}

function seconds(event: AgentEvent): string {
  const ms = event.latencyMs;
  return typeof ms === "number" && Number.isFinite(ms) ? (ms / 1000).toFixed(1) : "";
}

// The "ru-RU" forms toLocaleTimeString and toLocaleString give by default, with
// kept formatters: WebKit builds a new one for every such call.
const NUMERIC = "numeric" as const;
const timeText = ruFormatter({ hour: NUMERIC, minute: NUMERIC, second: NUMERIC });
const dateTimeText = ruFormatter({
  year: NUMERIC,
  month: NUMERIC,
  day: NUMERIC,
  hour: NUMERIC,
  minute: NUMERIC,
  second: NUMERIC,
});

export function timeOfDay(at: Date): string {
  return timeText(at);
}

const dateOf = (value: unknown) => new Date(typeof value === "string" ? value : NaN);

// The agent screen's wait line, in the ru-RU form like every other time:
// the system's own form reads "1:42:32 AM" under C.UTF-8.
function localTimeOf(value: unknown): string {
  const date = typeof value === "string" || typeof value === "number" ? new Date(value) : undefined;
  return date && !Number.isNaN(date.getTime()) ? timeText(date) : "";
}

const CYAN = "#67e8f9";
const VIOLET = "#a78bfa";
const GREY = "#a1a1aa";
const AMBER = "#fbbf24";
const PINK = "#f472b6";
const ROSE = "#fb7185";
const SLATE = "#cbd5e1";
const ACCENT = "var(--accent)";
const COOL = "var(--accent-cool)";

const f = field;
const KINDS: Record<EventKind, KindText> = {
  scan: {
    last: (e) => `Просканировано: ${f(e, "source")} · ${f(e, "found")} вакансий`,
    row: (e) => `${f(e, "source")} — ${f(e, "found")} вакансий в выдаче`,
    now: (e) => `Сканируем ${f(e, "source")} (${f(e, "found")} в выдаче)`,
    look: { color: CYAN, glyph: "magnifier", neutral: false },
  },
  score: {
    last: (e) => `Оценка: ${f(e, "vacancy")} · ${percentOf(e.match)}%`,
    row: (e) => `${f(e, "vacancy")} · ${percentOf(e.match)}%`,
    look: { color: VIOLET, glyph: "target", neutral: false },
  },
  match: {
    last: (e) => `Найдено: ${f(e, "vacancy")} · совпадение ${percentOf(e.match)}%`,
    row: (e) => `${f(e, "vacancy")} · ${f(e, "company")} · ${f(e, "salary")} · совпадение ${percentOf(e.match)}%`,
    now: (e) => `Найдена вакансия: ${f(e, "vacancy")}`,
    look: { color: ACCENT, glyph: "target", neutral: false },
  },
  skip: {
    last: (e) => `Пропущено: ${f(e, "vacancy")} — ${f(e, "reason")}`,
    row: (e) => `${f(e, "vacancy")} — ${f(e, "reason")}`,
    now: (e) => `Пропускаем: ${f(e, "vacancy")}`,
    look: { color: GREY, glyph: "skip", neutral: true },
  },
  letter: {
    last: (e) => `Сопроводительное: ${f(e, "vacancy")} · ${f(e, "words")} слов за ${seconds(e)}с`,
    row: (e) => `${f(e, "vacancy")} · ${f(e, "words")} слов · ${seconds(e)}с`,
    now: (e) => `Пишем сопроводительное для ${f(e, "vacancy")}`,
    look: { color: AMBER, glyph: "envelope", neutral: false },
  },
  send: {
    last: (e) => `Отправлено: ${f(e, "vacancy")}`,
    row: (e) => (e.dryRun === true ? `${f(e, "vacancy")} (dry-run)` : f(e, "vacancy")),
    now: (e) => `Отправлено: ${f(e, "vacancy")}`,
    look: { color: COOL, glyph: "dart", neutral: false },
  },
  wait: {
    last: (e) => `Пауза до ${localTimeOf(e.nextRunAt)}`,
    row: (e) => {
      const next = `Следующий цикл в ${timeText(dateOf(e.nextRunAt))}`;
      return typeof e.reason === "string" && e.reason !== "" ? `${next} — ${e.reason}` : next;
    },
    now: null,
    look: { color: GREY, glyph: "clock", neutral: true },
  },
  invite: {
    last: (e) => `Приглашение: ${f(e, "vacancy")} · ${f(e, "company")}`,
    row: (e) => `${f(e, "vacancy")} · ${f(e, "company")} · ${dateTimeText(dateOf(e.at))}`,
    look: { color: PINK, glyph: "calendar", neutral: false },
  },
  auth_required: {
    last: (e) => `Требуется авторизация: ${f(e, "platform")}`,
    row: (e) => `Нужна авторизация на ${f(e, "platform")}`,
    look: { color: ROSE, glyph: "warning", neutral: false },
  },
  auth_open: {
    last: (e) => `Открываем ${f(e, "platform")}…`,
    row: (e) => `Открываем ${f(e, "platform")}`,
    look: { color: CYAN, glyph: "magnifier", neutral: false },
  },
  auth_ok: {
    last: (e) => `Авторизация OK: ${f(e, "platform")}`,
    row: (e) => `${f(e, "platform")} авторизовано`,
    now: (e) => `Авторизация OK: ${f(e, "platform")}`,
    look: { color: ACCENT, glyph: "tick", neutral: false },
  },
  info: {
    last: (e) => f(e, "message"),
    row: (e) => f(e, "message"),
    look: { color: SLATE, glyph: "mark", neutral: true },
  },
  error: {
    last: (e) => `Ошибка: ${f(e, "message")}`,
    row: (e) => f(e, "message"),
    look: { color: ROSE, glyph: "warning", neutral: false },
  },
};

const DEFAULT_LOOK: KindLook = { color: SLATE, glyph: "mark", neutral: true };

function kindOf(type: unknown): KindText | undefined {
  return typeof type === "string" && Object.hasOwn(KINDS, type) ? KINDS[type as EventKind] : undefined;
}

/** The agent screen's line for the last event; an unknown kind gives an empty line. */
export function lastEventText(event: AgentEvent): string {
  return kindOf(event.type)?.last(event) ?? "";
}

/** The feed row's text of an event; an unknown kind gives an empty text. */
export function rowText(event: AgentEvent): string {
  return kindOf(event.type)?.row(event) ?? "";
}

/** The event in the present tense, for the feed's "now" line; none for "wait". */
export function nowText(event: AgentEvent): string | undefined {
  const kind = kindOf(event.type);
  if (kind?.now === null) return undefined;
  return kind?.now ? kind.now(event) : rowText(event);
}

export function kindLook(type: unknown): KindLook {
  return kindOf(type)?.look ?? DEFAULT_LOOK;
}
