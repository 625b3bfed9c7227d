// The statistics history (tolvo.stats): one entry per agent event, oldest
// first, capped at 5000. startStatsRecorder keeps it for the whole page;
// the statistics screen reads it on its own schedule (no in-page event).

import { subscribeAgentBatches } from "./bridge";
import { KEYS, readKeptList, writeKeptList } from "./storage";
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
  return readKeptList<StatEvent>(KEYS.stats);
}

export function saveStatEvents(events: StatEvent[]): void {
  writeKeptList(KEYS.stats, events);
}

// The agent goes through its sites one after the other: it scans a site,
// then reports that site's matches and sends. So a match or a send that
// names no site of its own belongs to the site of the latest scan.
function siteOf(event: AgentEvent, history: readonly StatEvent[]): string | undefined {
  if (event.type === "scan") return typeof event.source === "string" ? event.source : undefined;
  if (event.type !== "match" && event.type !== "send") return undefined;
  for (const own of [event.source, event.platform]) if (typeof own === "string" && own !== "") return own;
  for (let i = history.length - 1; i >= 0; i--) {
    const earlier = history[i]!;
    if (earlier.kind === "scan") return typeof earlier.source === "string" ? earlier.source : undefined;
  }
  return undefined;
}

function statEntry(event: AgentEvent, history: readonly StatEvent[]): StatEvent {
  const entry: StatEvent = { at: new Date().toISOString() };
  if (typeof event.type === "string") entry.kind = event.type;
  const source = siteOf(event, history);
  if (source !== undefined) entry.source = source;
  if ("vacancy" in event) entry.vacancy = event.vacancy;
  if ("company" in event) entry.company = event.company;
  return entry;
}

/** Appends a delivered batch of events to the history, written once; a refused write drops the batch. */
export function recordStatEvents(events: readonly AgentEvent[]): void {
  const history = loadStatEvents();
  for (const event of events) history.push(statEntry(event, history));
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
