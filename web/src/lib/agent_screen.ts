// What the agent screen shows, as plain functions: the last event in words,
// the elapsed run time, the daily bar, the sites the add-site dialog offers,
// the profile dialog's record, and the live-mode switch's stored value.

import { filled } from "./blank";
import { OFFERED_SITES } from "./shared_facts";
import { KEYS, readText, writeText } from "./storage";
import { isRecord, type AgentEvent, type Platform, type StoredProfile } from "./types";

/** Shown against today's counter; the client stops nothing when it is reached. */
export const DAILY_LIMIT = 50;

export const SUPPORTED_PLATFORMS = OFFERED_SITES;

/** The last agent event in words; an unknown kind gives an empty line. */
export { lastEventText as formatLastEvent } from "./event_text";

/** A sign-in request for a site that the list already shows as connected. */
export function isStaleAuthEvent(event: AgentEvent, sites: Platform[]): boolean {
  if (event.type !== "auth_required") return false;
  return sites.some((site) => isRecord(site) && site.status === "connected" && site.id === event.platform);
}

/** "m:ss"-style elapsed time since `startMs`: 59:59, 1:00:00; never negative. */
export function formatElapsedNumeric(startMs: number, nowMs: number): string {
  const total = Math.max(0, Math.floor((nowMs - startMs) / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
}

/** Width of the daily bar in per cent: 2 at the least, 100 at the most. */
export function dailyBarWidth(sent: number): number {
  return Math.max(2, Math.min(100, (sent / DAILY_LIMIT) * 100));
}

/** Read once when the screen opens; anything but "1" (or a failing read) is test mode. */
export function loadLiveMode(): boolean {
  return readText(KEYS.liveMode) === "1";
}

export function saveLiveMode(live: boolean): void {
  try {
    writeText(KEYS.liveMode, live ? "1" : "0");
  } catch {
    /* the choice holds for this opening of the screen */
  }
}

/** "300 000 ₽" → 300000; no digits gives 0. */
export function digitsToNumber(text: string): number {
  const digits = text.replace(/\D/g, "");
  return digits === "" ? 0 : Number(digits);
}

/** The profile dialog's record: the active profile changed, or a new one. */
export function profileFromDialog(
  current: StoredProfile | undefined,
  fields: { role: string; city: string; salary: string },
  nowMs: number,
): StoredProfile {
  const cities = filled(fields.city) ? [fields.city] : [];
  const salaryFrom = digitsToNumber(fields.salary);
  if (current) return { ...current, role: fields.role, cities, salaryFrom };
  return {
    id: `p_${nowMs}`,
    name: filled(fields.role) ? fields.role : "Профиль",
    role: fields.role,
    cities,
    salaryFrom,
    remoteOk: true,
    blacklist: [],
  };
}

/** The list with the site appended as "disconnected"; unchanged when it is listed already. */
export function withSite(sites: Platform[], id: string): Platform[] {
  if (sites.some((site) => isRecord(site) && site.id === id)) return sites;
  const known = SUPPORTED_PLATFORMS.find((p) => p.id === id);
  return [...sites, { id, label: known?.label ?? id, status: "disconnected" }];
}

/** The text a failed call shows: its message, or the value itself as text. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (isRecord(failure) && typeof failure.message === "string") return failure.message;
  return String(failure);
}

// Events that show the agent got somewhere: a site was searched, a vacancy
// scored, a letter written, a response sent, a sign-in taken.
const PROGRESS = new Set(["scan", "score", "match", "skip", "letter", "send", "invite", "auth_ok"]);

export interface AgentTrouble {
  message: string;
  at: string;
}

/**
 * The agent's newest error in this run when nothing it did since went
 * anywhere: every site of a cycle failing, say. A cycle's end ("wait") or a
 * note ("info") does not hide it. The engine's outages are not among them:
 * they last until the engine answers, whatever else goes on (`engineOutage`).
 * `log` is newest first; entries before `sinceMs` belong to earlier runs.
 */
export function agentTrouble(
  log: ReadonlyArray<{ at?: unknown; event?: unknown }>,
  sinceMs: number,
): AgentTrouble | undefined {
  for (const entry of log) {
    if (!isRecord(entry) || !isRecord(entry.event)) continue;
    const at = typeof entry.at === "string" ? Date.parse(entry.at) : NaN;
    if (!(at >= sinceMs)) break;
    const event = entry.event as AgentEvent;
    if (typeof event.type !== "string" || event.engine === "down") continue;
    if (PROGRESS.has(event.type) || event.engine === "up") return undefined;
    if (event.type === "error")
      return { message: typeof event.message === "string" ? event.message : "", at: entry.at as string };
  }
  return undefined;
}

/** The engine's outage in this run, as long as the agent has not said it answers again. */
export function engineOutage(
  state: { engine: string; message: string; at: string } | undefined,
  sinceMs: number,
): AgentTrouble | undefined {
  if (state?.engine !== "down" || !(Date.parse(state.at) >= sinceMs)) return undefined;
  return { message: state.message, at: state.at };
}

// The start command's answer for an agent that ended at once: its code and the
// log's path, in words; the log's lines stay in the log.
const EARLY_EXIT = /^sidecar exited immediately \(code (?:Some\((-?\d+)\)|None)\)\. log: ([^\n]*)/;

/** The text a failed start shows; an agent that ended at once is told in Russian. */
export function startFailureText(failure: unknown): string {
  const text = failureText(failure);
  const early = EARLY_EXIT.exec(text);
  if (!early) return text;
  const how = early[1] !== undefined ? ` (код ${early[1]})` : " (по сигналу)";
  return `Агент завершился сразу после запуска${how}. Его журнал: ${early[2]}`;
}
