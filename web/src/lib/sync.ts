// The agent event sync: one page-wide subscriber that keeps what the agent
// reports in the store, so it survives screen changes and restarts: the last
// event, the event log (newest first, 200 at most), today's send counter,
// the job sites' sign-in status, and interview cards made from invitations.
// Sign-in results ("auth://success") that wrote their storage-state file mark
// their site connected. Events come in delivered batches, handled at once.

import { subscribeAgentBatches, subscribeAuthSuccess } from "./bridge";
import { loadInterviews, newInterview, type Interview, type NewInterview } from "./interviews";
import { emitPageEvent, type PageEventName } from "./page_events";
import { KEYS, loadPlatforms, readKeptList, readRecord, writeKeptList, writeRecord } from "./storage";
import { isRecord, type AgentEvent, type AuthSuccess, type Platform, type PlatformStatus } from "./types";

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
  return readKeptList<AgentLogEntry>(KEYS.agentLog);
}

/**
 * The engine's state as the agent last reported it: "down" with the agent's
 * words from its outage's "error" until an "info" says it answers again. Kept
 * apart from the log, which a long outage would scroll it out of.
 */
export interface EngineState {
  engine: "down" | "up";
  message: string;
  at: string;
}

export function loadEngineState(): EngineState | undefined {
  const stored = readRecord(KEYS.engineState);
  return isRecord(stored) && (stored.engine === "down" || stored.engine === "up") && typeof stored.at === "string"
    ? { engine: stored.engine, message: typeof stored.message === "string" ? stored.message : "", at: stored.at }
    : undefined;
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

// What one delivered batch of events changes, read once and written once per key,
// so a flood costs one rewrite of each record instead of one per event. Each event is
// applied to it in order exactly as if it were handled on its own (its own time, its
// own random id), so the stored result is the same.
class Batch {
  lastEvent: AgentEvent | undefined;
  private log: AgentLogEntry[] | undefined;
  private authOkAt: Record<string, unknown> | undefined;
  private sites: Platform[] | undefined;
  private daily: unknown;
  private dailyChanged = false;
  private cards: Interview[] | undefined;
  private cardsChanged = false;
  private engine: EngineState | undefined;

  engineReported(engine: "down" | "up", message: string, now: number): void {
    this.engine = { engine, message, at: new Date(now).toISOString() };
  }

  logEvent(event: AgentEvent, now: number): void {
    this.lastEvent = event;
    this.log ??= loadAgentLog();
    this.log.unshift({
      id: `${now}-${Math.random().toString(36).slice(2, 7)}`,
      at: new Date(now).toISOString(),
      event,
    });
    if (this.log.length > AGENT_LOG_LIMIT) this.log.length = AGENT_LOG_LIMIT;
  }

  signedInAt(key: string): unknown {
    this.authOkAt ??= loadAuthOkAt();
    return this.authOkAt[key];
  }

  markSignedIn(key: string, now: number): void {
    this.authOkAt = { ...(this.authOkAt ?? loadAuthOkAt()), [key]: now };
    this.markSite(key, "connected");
  }

  markSite(key: string, status: PlatformStatus): void {
    this.sites = (this.sites ?? loadPlatforms()).map((site) =>
      isRecord(site) && site.id === key ? { ...site, status } : site,
    );
  }

  countSend(now: number): void {
    const today = localDate(now);
    if (!this.dailyChanged) this.daily = readRecord(KEYS.dailySent);
    const d = this.daily;
    const count = isRecord(d) && d.date === today && typeof d.count === "number" ? d.count : 0;
    this.daily = { date: today, count: count + 1 };
    this.dailyChanged = true;
  }

  invite(card: NewInterview, now: number): void {
    this.cards ??= loadInterviews();
    if (this.cards.some((c) => c.vacancy === card.vacancy && c.company === card.company)) return;
    this.cards.push(newInterview(card, now));
    this.cardsChanged = true;
  }

  /** Writes each changed record once and announces each change once; a refused write is not announced. */
  store(): void {
    const write = (key: string, value: unknown, announce: PageEventName) => {
      try {
        if (key === KEYS.agentLog) writeKeptList(key, value as AgentLogEntry[]);
        else writeRecord(key, value);
      } catch {
        return;
      }
      emitPageEvent(announce);
    };
    // Before the log's announcement, which the agent screen reads it on.
    if (this.engine) {
      try {
        writeRecord(KEYS.engineState, this.engine);
      } catch {
        /* the screen keeps the state it had */
      }
    }
    if (this.lastEvent !== undefined) write(KEYS.lastEvent, this.lastEvent, "tq:last-event-updated");
    if (this.log) write(KEYS.agentLog, this.log, "tq:agent-log-updated");
    if (this.authOkAt) {
      try {
        writeRecord(KEYS.authOkAt, this.authOkAt);
      } catch {
        this.sites = undefined; // as for one event: no sign-in time, no status change
      }
    }
    if (this.sites) write(KEYS.platforms, this.sites, "tq:platforms-updated");
    if (this.dailyChanged) write(KEYS.dailySent, this.daily, "tq:daily-sent-updated");
    if (this.cardsChanged) write(KEYS.interviews, this.cards, "tq:interviews-updated");
  }
}

function applyKind(batch: Batch, event: AgentEvent, now: number): void {
  if ((event.engine === "down" && event.type === "error") || (event.engine === "up" && event.type === "info"))
    batch.engineReported(event.engine, typeof event.message === "string" ? event.message : "", now);
  const platform = typeof event.platform === "string" ? event.platform : undefined;
  switch (event.type) {
    case "auth_ok":
      if (platform !== undefined) batch.markSignedIn(platform, now);
      break;
    case "auth_required": {
      if (platform === undefined) break;
      const signedInAt = batch.signedInAt(platform);
      if (typeof signedInAt === "number" && now - signedInAt < AUTH_GRACE_MS) break;
      batch.markSite(platform, "disconnected");
      break;
    }
    case "send":
      batch.countSend(now);
      break;
    case "invite": {
      const { vacancy, company, at } = event;
      // A card needs both texts; an invitation without them has nothing to show.
      if (typeof vacancy !== "string" || typeof company !== "string") break;
      batch.invite({ vacancy, company, stage: "invited", ...(typeof at === "string" ? { scheduledAt: at } : {}) }, now);
      break;
    }
  }
}

/** Handles a delivered batch of agent events, in order; each record is written once. */
export function syncAgentEvents(events: readonly AgentEvent[]): void {
  const batch = new Batch();
  for (const event of events) {
    const now = Date.now();
    try {
      batch.logEvent(event, now);
      applyKind(batch, event, now);
    } catch {
      /* an unreadable store: this event's remaining steps are skipped */
    }
  }
  batch.store();
}

/** Handles one agent event. */
export function syncAgentEvent(event: AgentEvent): void {
  syncAgentEvents([event]);
}

// The site of the last sign-in result that wrote no storage-state file; the agent
// screen says so when "tq:sign-in-unsaved" is sent.
let unsavedSignIn: string | undefined;

export function lastUnsavedSignIn(): string | undefined {
  return unsavedSignIn;
}

export function syncAuthSuccess(result: AuthSuccess): void {
  if (typeof result.platform !== "string") return;
  // Without the file the agent finds no session: the site keeps its status.
  if (typeof result.storageStatePath !== "string" || result.storageStatePath === "") {
    unsavedSignIn = result.platform;
    emitPageEvent("tq:sign-in-unsaved");
    return;
  }
  const batch = new Batch();
  try {
    batch.markSignedIn(result.platform, Date.now());
  } catch {
    return;
  }
  batch.store();
}

let syncing = false;

export function startAgentSync(): void {
  if (syncing) return;
  syncing = true;
  subscribeAgentBatches(syncAgentEvents);
  subscribeAuthSuccess(syncAuthSuccess);
}
