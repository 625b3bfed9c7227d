// The local store: the only module that touches localStorage. It offers raw
// record access for the other lib/ modules (readText, readRecord, writeText,
// writeRecord, removeOwnKeys, the kept lists) and the main records: search
// profiles with the migration from the older single-profile layout, résumés,
// job sites, the engine, the session, and the logout wipe. Every read goes to
// the store again, so each module sees what another wrote last. Writes throw
// when the store refuses them (quota); callers decide.

import { emitPageEvent } from "./page_events";
import {
  isRecord,
  type DesktopSession,
  type EngineConfig,
  type Platform,
  type StoredProfile,
  type StoredResume,
} from "./types";

export const KEYS = {
  profiles: "varnel.profiles",
  activeProfile: "varnel.profile.active",
  profileMirror: "varnel.profile",
  resumeMirror: "varnel.resume",
  platforms: "varnel.platforms",
  engine: "varnel.engine",
  session: "varnel.session",
  theme: "tolvo.theme",
  liveMode: "tolvo.liveMode",
  dailySent: "tolvo.dailySent",
  lastEvent: "tolvo.lastEvent",
  authOkAt: "tolvo.authOkAt",
  agentLog: "tolvo.agentLog",
  engineState: "tolvo.engineState",
  stats: "tolvo.stats",
  interviews: "tolvo.interviews",
} as const;

const OWN_PREFIXES = ["varnel.", "tolvo."];

export const DEFAULT_ENGINE: EngineConfig = {
  providerId: "lmstudio_local",
  baseUrl: "http://localhost:1234",
  model: "openai/gpt-oss-20b",
};

export function resumeKey(profileId: string): string {
  return `varnel.resume.${profileId}`;
}

/** The stored text, or null when missing or when the store cannot be read. */
export function readText(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string): void {
  window.localStorage.setItem(key, value);
}

/**
 * The parsed record under `key`, or undefined for "no record": a missing key,
 * an empty value, text that is not JSON, and JSON null. The shape is not checked.
 */
export function readRecord(key: string): unknown {
  const text = readText(key);
  if (!text) return undefined;
  try {
    return JSON.parse(text) ?? undefined;
  } catch {
    return undefined;
  }
}

export function writeRecord(key: string, value: unknown): void {
  writeText(key, JSON.stringify(value));
}

/** The stored list under `key`; anything that is not a list reads as empty. */
export function readList<T>(key: string): T[] {
  const value = readRecord(key);
  return Array.isArray(value) ? (value as T[]) : [];
}

// The large lists (the agent log, the statistics history) are parsed again only when their
// stored text is not the one last read or written here; each read still asks the store.
// Their entries are never changed in place, so a read hands out a copy of the list only.
const keptLists = new Map<string, { text: string; list: readonly unknown[] }>();

/** readList for a large list whose entries nobody changes in place. */
export function readKeptList<T>(key: string): T[] {
  const text = readText(key);
  const kept = keptLists.get(key);
  if (kept && text === kept.text) return kept.list.slice() as T[];
  keptLists.delete(key);
  const list = readList<T>(key);
  if (text !== null && list.length > 0) keptLists.set(key, { text, list: list.slice() });
  return list;
}

export function writeKeptList(key: string, list: readonly unknown[]): void {
  const text = JSON.stringify(list);
  keptLists.delete(key);
  writeText(key, text);
  keptLists.set(key, { text, list: list.slice() });
}

function isOwnKey(key: string): boolean {
  return OWN_PREFIXES.some((prefix) => key.startsWith(prefix));
}

/** Removes every varnel./tolvo. key, walking the store from its last key to its first. */
export function removeOwnKeys(): void {
  const store = window.localStorage;
  for (let i = store.length - 1; i >= 0; i--) {
    const key = store.key(i);
    if (key !== null && isOwnKey(key)) store.removeItem(key);
  }
}

// A write made while reading (migration, copying a résumé into its slot) is
// a convenience: the answer is right without it, so a refused write must not
// turn a read into a failure.
function tryWriteRecord(key: string, value: unknown): void {
  try {
    writeRecord(key, value);
  } catch {
    /* the next read tries again */
  }
}

function tryWriteText(key: string, value: string): void {
  try {
    writeText(key, value);
  } catch {
    /* the next read tries again */
  }
}

// --- profiles ---------------------------------------------------------------

export function loadProfiles(): StoredProfile[] {
  const stored = readRecord(KEYS.profiles);
  if (Array.isArray(stored)) return stored as StoredProfile[];

  const legacy = readRecord(KEYS.profileMirror);
  if (!isRecord(legacy)) return [];
  const profile = legacy as unknown as StoredProfile;
  tryWriteRecord(KEYS.profiles, [profile]);
  if (!readText(KEYS.activeProfile)) tryWriteText(KEYS.activeProfile, profile.id);
  const legacyResume = readRecord(KEYS.resumeMirror);
  if (legacyResume !== undefined && readRecord(resumeKey(profile.id)) === undefined) {
    tryWriteRecord(resumeKey(profile.id), legacyResume);
  }
  return [profile];
}

export function loadActiveProfileId(): string | undefined {
  const stored = readText(KEYS.activeProfile);
  if (stored) return stored;
  const first = loadProfiles()[0];
  if (!first) return undefined;
  tryWriteText(KEYS.activeProfile, first.id);
  return first.id;
}

export function loadProfile(): StoredProfile | undefined {
  const profiles = loadProfiles().filter(isRecord) as unknown as StoredProfile[];
  const activeId = loadActiveProfileId();
  return profiles.find((p) => p.id === activeId) ?? profiles[0];
}

function mirrorActiveProfile(): void {
  const active = loadProfile();
  if (active) writeRecord(KEYS.profileMirror, active);
}

export function saveProfiles(profiles: StoredProfile[]): void {
  writeRecord(KEYS.profiles, profiles);
  mirrorActiveProfile();
}

export function setActiveProfileId(id: string): void {
  const profile = loadProfiles().find((p) => isRecord(p) && p.id === id);
  if (!profile) return;
  writeText(KEYS.activeProfile, id);
  writeRecord(KEYS.profileMirror, profile);
  emitPageEvent("tq:profile-switched");
}

/**
 * Stores `profile` as the active profile: the first profile becomes the only
 * and active one; a known id replaces its entry; an unknown id replaces the
 * active entry's fields and keeps the active id.
 */
export function saveProfile(profile: StoredProfile): void {
  const profiles = loadProfiles();
  if (profiles.length === 0) {
    writeRecord(KEYS.profiles, [profile]);
    writeText(KEYS.activeProfile, profile.id);
    mirrorActiveProfile();
    return;
  }
  const next = [...profiles];
  const own = next.findIndex((p) => isRecord(p) && p.id === profile.id);
  if (own >= 0) {
    next[own] = profile;
  } else {
    const activeId = loadActiveProfileId();
    const found = next.findIndex((p) => isRecord(p) && p.id === activeId);
    const index = found >= 0 ? found : 0;
    const kept = next[index] as Partial<StoredProfile> | null;
    next[index] = { ...profile, id: typeof kept?.id === "string" ? kept.id : profile.id };
  }
  saveProfiles(next);
}

// --- résumés ----------------------------------------------------------------

export function saveResume(resume: StoredResume): void {
  const activeId = loadActiveProfileId();
  if (activeId) writeRecord(resumeKey(activeId), resume);
  writeRecord(KEYS.resumeMirror, resume);
}

/**
 * The active profile's résumé. A profile without a slot of its own gets a
 * copy of the last résumé saved (the mirror) on its first read.
 */
export function loadResume(): StoredResume | undefined {
  const activeId = loadActiveProfileId();
  const mirror = () => readRecord(KEYS.resumeMirror) as StoredResume | undefined;
  if (!activeId) return mirror();
  const own = readRecord(resumeKey(activeId)) as StoredResume | undefined;
  if (own !== undefined) return own;
  const copy = mirror();
  if (copy !== undefined) tryWriteRecord(resumeKey(activeId), copy);
  return copy;
}

export function hasOnboarded(): boolean {
  return loadProfile() !== undefined && loadResume() !== undefined;
}

// --- sites, engine, session -------------------------------------------------

export function loadPlatforms(): Platform[] {
  return readList<Platform>(KEYS.platforms);
}

export function savePlatforms(platforms: Platform[]): void {
  writeRecord(KEYS.platforms, platforms);
}

export function loadEngine(): EngineConfig {
  const stored = readRecord(KEYS.engine);
  return isRecord(stored) ? (stored as unknown as EngineConfig) : { ...DEFAULT_ENGINE };
}

export function saveEngine(engine: EngineConfig): void {
  writeRecord(KEYS.engine, engine);
}

export function loadSession(): DesktopSession | undefined {
  const stored = readRecord(KEYS.session);
  return isRecord(stored) ? (stored as unknown as DesktopSession) : undefined;
}

export function saveSession(session: DesktopSession): void {
  writeRecord(KEYS.session, session);
}

// --- wipes ------------------------------------------------------------------

/** Logout: every own key goes except the theme, which is written back. */
export function resetAll(): void {
  const theme = readText(KEYS.theme);
  removeOwnKeys();
  if (theme !== null) writeText(KEYS.theme, theme);
}

/** The error screen's reset: every own key goes, the theme too; failures are ignored. */
export function resetEverything(): void {
  try {
    removeOwnKeys();
  } catch {
    /* the reload that follows starts from whatever is left */
  }
}
