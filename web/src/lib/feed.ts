// What the live feed derives from the stored event log: row records, the
// sites named by "scan" events, the kind and site filters, the counters and
// the texts of a row and of the "now" line. Pure functions; the screen only
// reads the log and draws.

import type { AgentLogEntry } from "./sync";
import { isRecord, type AgentEvent } from "./types";
import { ruFormatter } from "./ru_format";

export type KindFilter = "all" | "match" | "letter" | "send" | "skip" | "error" | "info";
export type SourceFilter = string;

export const KIND_LABELS: ReadonlyArray<readonly [KindFilter, string]> = [
  ["all", "Все"],
  ["match", "Найдено"],
  ["letter", "Сопроводительные"],
  ["send", "Отправлено"],
  ["skip", "Пропущено"],
  ["error", "Ошибки"],
  ["info", "Инфо"],
];

export interface LogEntry {
  id: string;
  at: Date;
  event: AgentEvent;
}

/** Row records in log order; entries a damaged store holds without an event are left out. */
export function toLogEntries(log: readonly unknown[]): LogEntry[] {
  const rows: LogEntry[] = [];
  for (const entry of log) {
    if (!isRecord(entry) || !isRecord(entry.event)) continue;
    const { id, at } = entry as unknown as AgentLogEntry;
    rows.push({ id: String(id), at: new Date(typeof at === "string" ? at : NaN), event: entry.event as AgentEvent });
  }
  return rows;
}

/** Distinct sources of "scan" events, in the order met from newest to oldest. */
export function feedSites(entries: readonly LogEntry[]): string[] {
  const seen = new Set<string>();
  for (const { event } of entries) {
    if (event.type === "scan" && typeof event.source === "string") seen.add(event.source);
  }
  return [...seen];
}

/** The site filter hides only "scan" entries of other sites; no other kind names a site. */
export function filterEntries(entries: readonly LogEntry[], kind: KindFilter, site: SourceFilter): LogEntry[] {
  return entries.filter(({ event }) => {
    if (kind !== "all" && event.type !== kind) return false;
    return site === "all" || event.type !== "scan" || event.source === site;
  });
}

export interface FeedCounters {
  matches: number;
  letters: number;
  sends: number;
}

export function feedCounters(entries: readonly LogEntry[]): FeedCounters {
  const counters = { matches: 0, letters: 0, sends: 0 };
  for (const { event } of entries) {
    if (event.type === "match") counters.matches++;
    else if (event.type === "letter") counters.letters++;
    else if (event.type === "send") counters.sends++;
  }
  return counters;
}

/** A member as text; a missing member reads as nothing rather than "undefined". */
function field(event: AgentEvent, name: string): string {
  const value = event[name];
  return value === undefined || value === null ? "" : String(value);
}

/** A fraction as a whole percentage, halves going up (0.285 is 29, not 28 by float noise). */
export function percentOf(match: unknown): string {
  const fraction = Number(match);
  if (!Number.isFinite(fraction)) return "";
  return String(Math.round(Number((fraction * 100).toFixed(9))));
}

function seconds(latencyMs: unknown): string {
  const ms = Number(latencyMs);
  return Number.isFinite(ms) ? (ms / 1000).toFixed(1) : "";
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
const localText = (at: Date, form: "time" | "date-time") => (form === "time" ? timeText(at) : dateTimeText(at));

export function timeOfDay(at: Date): string {
  return localText(at, "time");
}

function timeOf(value: unknown): string {
  return timeOfDay(new Date(typeof value === "string" ? value : NaN));
}

function dateTimeOf(value: unknown): string {
  return localText(new Date(typeof value === "string" ? value : NaN), "date-time");
}

/** The row text of an event. */
export function describe(event: AgentEvent): string {
  const f = (name: string) => field(event, name);
  switch (event.type) {
    case "scan":
      return `${f("source")} — ${f("found")} вакансий в выдаче`;
    case "score":
      return `${f("vacancy")} · ${percentOf(event.match)}%`;
    case "match":
      return `${f("vacancy")} · ${f("company")} · ${f("salary")} · совпадение ${percentOf(event.match)}%`;
    case "skip":
      return `${f("vacancy")} — ${f("reason")}`;
    case "letter":
      return `${f("vacancy")} · ${f("words")} слов · ${seconds(event.latencyMs)}с`;
    case "send":
      return event.dryRun === true ? `${f("vacancy")} (dry-run)` : f("vacancy");
    case "wait": {
      const next = `Следующий цикл в ${timeOf(event.nextRunAt)}`;
      return typeof event.reason === "string" && event.reason !== "" ? `${next} — ${event.reason}` : next;
    }
    case "invite":
      return `${f("vacancy")} · ${f("company")} · ${dateTimeOf(event.at)}`;
    case "auth_required":
      return `Нужна авторизация на ${f("platform")}`;
    case "auth_open":
      return `Открываем ${f("platform")}`;
    case "auth_ok":
      return `${f("platform")} авторизовано`;
    case "info":
    case "error":
      return f("message");
    default:
      return "";
  }
}

/** The event in the present tense, for the "now" line; none for "wait". */
export function describeNow(event: AgentEvent): string | undefined {
  const f = (name: string) => field(event, name);
  switch (event.type) {
    case "wait":
      return undefined;
    case "scan":
      return `Сканируем ${f("source")} (${f("found")} в выдаче)`;
    case "match":
      return `Найдена вакансия: ${f("vacancy")}`;
    case "skip":
      return `Пропускаем: ${f("vacancy")}`;
    case "letter":
      return `Пишем сопроводительное для ${f("vacancy")}`;
    case "send":
      return `Отправлено: ${f("vacancy")}`;
    case "auth_ok":
      return `Авторизация OK: ${f("platform")}`;
    default:
      return describe(event);
  }
}

export type Glyph =
  "magnifier" | "target" | "skip" | "envelope" | "dart" | "clock" | "calendar" | "warning" | "tick" | "mark";

export interface KindLook {
  color: string;
  glyph: Glyph;
  /** Grey and slate kinds sit on a neutral disc instead of a tint of their colour. */
  neutral: boolean;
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

const LOOKS: Record<string, KindLook> = {
  scan: { color: CYAN, glyph: "magnifier", neutral: false },
  score: { color: VIOLET, glyph: "target", neutral: false },
  match: { color: ACCENT, glyph: "target", neutral: false },
  skip: { color: GREY, glyph: "skip", neutral: true },
  letter: { color: AMBER, glyph: "envelope", neutral: false },
  send: { color: COOL, glyph: "dart", neutral: false },
  wait: { color: GREY, glyph: "clock", neutral: true },
  invite: { color: PINK, glyph: "calendar", neutral: false },
  auth_required: { color: ROSE, glyph: "warning", neutral: false },
  auth_open: { color: CYAN, glyph: "magnifier", neutral: false },
  auth_ok: { color: ACCENT, glyph: "tick", neutral: false },
  info: { color: SLATE, glyph: "mark", neutral: true },
  error: { color: ROSE, glyph: "warning", neutral: false },
};

const DEFAULT_LOOK: KindLook = { color: SLATE, glyph: "mark", neutral: true };

export function kindLook(type: unknown): KindLook {
  return typeof type === "string" && Object.hasOwn(LOOKS, type) ? LOOKS[type]! : DEFAULT_LOOK;
}
