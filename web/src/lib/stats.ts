// The statistics history (tolvo.stats): one entry per agent event, oldest
// first, capped at 5000. startStatsRecorder keeps it for the whole page;
// the statistics screen reads it on its own schedule (no in-page event).

import { subscribeAgent } from "./bridge";
import { KEYS, readList, writeRecord } from "./storage";
import type { AgentEvent } from "./types";

export const STATS_LIMIT = 5000;

export interface StatEvent {
  at: string;
  kind?: string;
  source?: string;
  vacancy?: unknown;
  company?: unknown;
}

export function loadStatEvents(): StatEvent[] {
  return readList<StatEvent>(KEYS.stats);
}

export function saveStatEvents(events: StatEvent[]): void {
  writeRecord(KEYS.stats, events);
}

/** Appends one event to the history; a refused write drops only this entry. */
export function recordStatEvent(event: AgentEvent): void {
  const entry: StatEvent = { at: new Date().toISOString() };
  if (typeof event.type === "string") entry.kind = event.type;
  if (event.type === "scan" && typeof event.source === "string") entry.source = event.source;
  if ("vacancy" in event) entry.vacancy = event.vacancy;
  if ("company" in event) entry.company = event.company;
  const history = loadStatEvents();
  history.push(entry);
  if (history.length > STATS_LIMIT) history.splice(0, history.length - STATS_LIMIT);
  try {
    saveStatEvents(history);
  } catch {
    /* the next event is recorded normally */
  }
}

let recording = false;

export function startStatsRecorder(): void {
  if (recording) return;
  recording = true;
  subscribeAgent(recordStatEvent);
}
