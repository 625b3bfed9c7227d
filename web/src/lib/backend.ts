// The maker's backend: the only module that sends requests to it. `api`
// offers one operation per endpoint (every request carries the session's
// bearer token when there is one); `requestProbeLocal` is the local-model
// lookup's unauthenticated question to the backend's probe endpoint.
// Replies are taken as their types without shape checks.

import { BACKEND_URL } from "./config";
import { loadEngine, loadSession } from "./storage";
import type { EngineConfig } from "./types";

export interface Vacancy {
  url: string;
  source: string;
  title: string;
  company: string;
  city?: string;
  remote?: boolean;
  salaryFrom?: number;
  salaryTo?: number;
  currency?: string;
  description: string;
  requirements?: string;
}

export interface ResumeContext {
  fullName?: string;
  role: string;
  grade?: string;
  yearsTotal?: number;
  highlights: string[];
  stack: string[];
  cities?: string[];
  rawText: string;
}

export interface ScoreResult {
  vacancyUrl: string;
  match: number;
  decision: "skip" | "draft";
  reasoning: string;
  redFlags?: string[];
}

export interface DraftLetter {
  letter: string;
  tokensIn: number;
  tokensOut: number;
  cached: boolean;
  model: string;
  promptVersion: string;
  generatedAt: string;
}

export interface Quota {
  dailyUsed: number;
  dailyLimit: number;
  resetAt: string;
  profilesActive: number;
  profilesLimit: number;
}

export interface ProviderEntry {
  id: string;
  label: string;
  description: string;
}

export interface ProviderList {
  providers: ProviderEntry[];
  cloudAvailable: boolean;
}

export interface ScoreReply {
  scores: ScoreResult[];
  promptVersion: string;
}

export interface DraftReply {
  draft: DraftLetter;
  quota: Quota;
}

interface CallOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

/**
 * One request to `path` under the backend's base address. A status outside
 * 200..299 fails with "API {status}: {body}"; a network failure or a reply
 * that is not JSON fails with the underlying error.
 */
async function call<T>(path: string, options: CallOptions = {}): Promise<T> {
  const session = loadSession();
  const headers = new Headers({ "Content-Type": "application/json" });
  for (const [name, value] of Object.entries(options.headers ?? {})) headers.set(name, value);
  const token = session?.token;
  if (typeof token === "string" && token !== "") headers.set("Authorization", `Bearer ${token}`);

  const init: RequestInit = { method: options.method ?? "GET", headers };
  if (options.body !== undefined) init.body = options.body;
  const response = await fetch(`${BACKEND_URL}${path}`, init);
  if (!response.ok) {
    const body = await response.text().catch(() => "");
    throw new Error(`API ${response.status}: ${body}`);
  }
  return (await response.json()) as T;
}

function post<T>(path: string, body: object): Promise<T> {
  return call<T>(path, { method: "POST", body: JSON.stringify(body) });
}

// The engine goes along as it is stored at the moment of the call.
function provider(): EngineConfig {
  return loadEngine();
}

export const api = {
  score(profileId: string, resume: ResumeContext, vacancies: Vacancy[]): Promise<ScoreReply> {
    return post("/api/v1/score", { profileId, resume, vacancies, provider: provider() });
  },
  draft(profileId: string, resume: ResumeContext, vacancy: Vacancy): Promise<DraftReply> {
    return post("/api/v1/draft", { profileId, resume, vacancy, provider: provider() });
  },
  quota(): Promise<Quota> {
    return call("/api/v1/quota");
  },
  providers(): Promise<ProviderList> {
    return call("/api/v1/providers");
  },
};

/**
 * Asks the backend to probe a local model server of `target`'s kind, at
 * `baseUrl` when one is given (the backend's default otherwise). No headers
 * of ours, no token. Resolves to the reply's JSON for a 2xx status and to
 * undefined for any other; rejects on a network failure, an abort through
 * `signal` (also while the body is read), a body that is not JSON, or a base
 * address that does not form a URL.
 */
export async function requestProbeLocal(
  target: string,
  baseUrl: string | undefined,
  signal: AbortSignal,
): Promise<unknown> {
  const url = new URL(`${BACKEND_URL}/api/v1/probe-local`);
  url.searchParams.set("target", target);
  if (baseUrl) url.searchParams.set("baseUrl", baseUrl);
  const response = await fetch(url, { signal });
  if (!response.ok) return undefined;
  return await response.json();
}
