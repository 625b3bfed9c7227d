// What the live feed derives from the stored event log: row records, the
// sites named by "scan" events, the kind and site filters and the counters;
// the texts of a row and of the "now" line come from event_text. Pure
// functions; the screen only reads the log and draws.

import type { AgentLogEntry } from "./sync";
import { isRecord, type AgentEvent } from "./types";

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

export { kindLook, nowText as describeNow, percentOf, rowText as describe, timeOfDay } from "./event_text";
export type { Glyph, KindLook } from "./event_text";
