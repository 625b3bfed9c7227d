// The statistics history (tolvo.stats): one entry per agent event, oldest
// first, capped at 5000. startStatsRecorder keeps it for the whole page;
// the statistics screen reads it on its own schedule (no in-page event).

import { subscribeAgentBatches } from "./bridge";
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

function statEntry(event: AgentEvent): StatEvent {
  const entry: StatEvent = { at: new Date().toISOString() };
  if (typeof event.type === "string") entry.kind = event.type;
  if (event.type === "scan" && typeof event.source === "string") entry.source = event.source;
  if ("vacancy" in event) entry.vacancy = event.vacancy;
  if ("company" in event) entry.company = event.company;
  return entry;
}

/** Appends a delivered batch of events to the history, written once; a refused write drops the batch. */
export function recordStatEvents(events: readonly AgentEvent[]): void {
  const history = loadStatEvents();
  for (const event of events) history.push(statEntry(event));
  if (history.length > STATS_LIMIT) history.splice(0, history.length - STATS_LIMIT);
  try {
    saveStatEvents(history);
  } catch {
    /* the next batch is recorded normally */
  }
}

/** Appends one event to the history; a refused write drops only this entry. */
export function recordStatEvent(event: AgentEvent): void {
  recordStatEvents([event]);
}

let recording = false;

export function startStatsRecorder(): void {
  if (recording) return;
  recording = true;
  subscribeAgentBatches(recordStatEvents);
}
