// Record shapes shared by the page's modules: what the store keeps and what
// the agent and the shell send. Kept apart so lib/ modules import types
// without importing each other's behaviour.

export type Grade = "junior" | "middle" | "senior" | "lead" | "principal";

export interface StoredProfile {
  id: string;
  name: string;
  role: string;
  grade?: Grade;
  cities: string[];
  salaryFrom?: number;
  remoteOk: boolean;
  blacklist: string[];
}

export interface StoredResume {
  filename?: string;
  text: string;
  uploadedAt: string;
}

export type PlatformStatus = "connected" | "syncing" | "disconnected";

export interface Platform {
  id: string;
  label: string;
  status: PlatformStatus;
}

export type ProviderId =
  "varnel_cloud" | "claude_byok" | "openai_byok" | "openrouter_byok" | "lmstudio_local" | "ollama_local";

export interface EngineConfig {
  providerId: ProviderId;
  apiKey?: string;
  baseUrl?: string;
  model?: string;
}

export interface DesktopSession {
  email: string;
  name: string;
  token: string;
  createdAt: number;
}

export type Theme = "system" | "dark" | "light";

/**
 * One agent event as the page reads it. Known kinds carry the members below;
 * events of other kinds and extra members are passed on untouched, so every
 * member is optional and read defensively.
 */
export interface AgentEvent {
  type?: string;
  [member: string]: unknown;
}

export type AgentStatus = { state: "idle" } | { state: "running"; started_at: string };

export interface AuthSuccess {
  platform: string;
  url?: string;
  host?: string;
  storageStatePath?: string | null;
}

/** What a local model server answered: the native probe's reply, and the backend's. */
export interface LocalProbe {
  reachable: boolean;
  models: string[];
  url: string;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
