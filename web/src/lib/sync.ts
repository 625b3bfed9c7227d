// The agent event sync: one page-wide subscriber that keeps what the agent
// reports in the store, so it survives screen changes and restarts: the last
// event, the event log (newest first, 200 at most), today's send counter,
// the job sites' sign-in status, and interview cards made from invitations.
// Sign-in results ("auth://success") mark their site connected.

import { subscribeAgent, subscribeAuthSuccess } from "./bridge";
import { addInterview, loadInterviews } from "./interviews";
import { emitPageEvent } from "./page_events";
import { KEYS, loadPlatforms, readList, readRecord, savePlatforms, writeRecord } from "./storage";
import { isRecord, type AgentEvent, type AuthSuccess, type PlatformStatus } from "./types";

export const AGENT_LOG_LIMIT = 200;
/** A sign-in this recent keeps its site connected against "auth_required". */
export const AUTH_GRACE_MS = 30 * 60 * 1000;

export interface AgentLogEntry {
  id: string;
  at: string;
  event: AgentEvent;
}

export interface DailySent {
  date: string;
  count: number;
}

export function loadLastEvent(): AgentEvent | undefined {
  const event = readRecord(KEYS.lastEvent);
  return isRecord(event) ? (event as AgentEvent) : undefined;
}

export function loadAgentLog(): AgentLogEntry[] {
  return readList<AgentLogEntry>(KEYS.agentLog);
}

/** The local calendar date, e.g. "2026-03-07". */
export function localDate(ms: number): string {
  const d = new Date(ms);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

export function loadDailySent(): DailySent {
  const today = localDate(Date.now());
  const stored = readRecord(KEYS.dailySent);
  if (isRecord(stored) && stored.date === today && typeof stored.count === "number") {
    return { date: today, count: stored.count };
  }
  return { date: today, count: 0 };
}

function loadAuthOkAt(): Record<string, unknown> {
  const stored = readRecord(KEYS.authOkAt);
  return isRecord(stored) ? stored : {};
}

function markSite(key: string, status: PlatformStatus): void {
  const next = loadPlatforms().map((site) => (isRecord(site) && site.id === key ? { ...site, status } : site));
  savePlatforms(next);
  emitPageEvent("tq:platforms-updated");
}

function markSignedIn(key: string): void {
  writeRecord(KEYS.authOkAt, { ...loadAuthOkAt(), [key]: Date.now() });
  markSite(key, "connected");
}

function storeLastEvent(event: AgentEvent): void {
  writeRecord(KEYS.lastEvent, event);
  emitPageEvent("tq:last-event-updated");
}

function appendToLog(event: AgentEvent): void {
  const now = Date.now();
  const entry: AgentLogEntry = {
    id: `${now}-${Math.random().toString(36).slice(2, 7)}`,
    at: new Date(now).toISOString(),
    event,
  };
  writeRecord(KEYS.agentLog, [entry, ...loadAgentLog()].slice(0, AGENT_LOG_LIMIT));
  emitPageEvent("tq:agent-log-updated");
}

function applyKind(event: AgentEvent): void {
  const platform = typeof event.platform === "string" ? event.platform : undefined;
  switch (event.type) {
    case "auth_ok":
      if (platform !== undefined) markSignedIn(platform);
      break;
    case "auth_required": {
      if (platform === undefined) break;
      const signedInAt = loadAuthOkAt()[platform];
      if (typeof signedInAt === "number" && Date.now() - signedInAt < AUTH_GRACE_MS) break;
      markSite(platform, "disconnected");
      break;
    }
    case "send": {
      const { date, count } = loadDailySent();
      writeRecord(KEYS.dailySent, { date, count: count + 1 });
      emitPageEvent("tq:daily-sent-updated");
      break;
    }
    case "invite": {
      const { vacancy, company, at } = event;
      // A card needs both texts; an invitation without them has nothing to show.
      if (typeof vacancy !== "string" || typeof company !== "string") break;
      const known = loadInterviews().some((c) => c.vacancy === vacancy && c.company === company);
      if (known) break;
      addInterview({
        vacancy,
        company,
        stage: "invited",
        ...(typeof at === "string" ? { scheduledAt: at } : {}),
      });
      emitPageEvent("tq:interviews-updated");
      break;
    }
  }
}

/** Handles one agent event; a refused write skips only what depends on it. */
export function syncAgentEvent(event: AgentEvent): void {
  try {
    storeLastEvent(event);
  } catch {
    /* not announced; the log below is still kept */
  }
  try {
    appendToLog(event);
  } catch {
    /* not announced */
  }
  try {
    applyKind(event);
  } catch {
    /* this event's remaining steps are skipped; the next one is handled normally */
  }
}

export function syncAuthSuccess(result: AuthSuccess): void {
  if (typeof result.platform !== "string") return;
  try {
    markSignedIn(result.platform);
  } catch {
    /* as for agent events: this result is dropped */
  }
}

let syncing = false;

export function startAgentSync(): void {
  if (syncing) return;
  syncing = true;
  subscribeAgent(syncAgentEvent);
  subscribeAuthSuccess(syncAuthSuccess);
}
