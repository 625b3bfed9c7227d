// Finding a local LM Studio or Ollama server and its models: the shell's own
// probe first (it reaches any address, with no page security policy in the
// way), then the backend's probe endpoint, which gives up after TIMEOUT_MS.
// A lookup never fails: a server nobody reached is answered as not reachable.
//
//   probeLmStudio, probeOllama        — one lookup of a kind
//   probeViaShell, probeViaFrontend   — its two steps
//   filterChatModels                  — drops embedding, speech, image models

import { requestProbeLocal } from "./backend";
import { probeLocalModels, shellAvailable } from "./bridge";
import { isRecord, type LocalProbe } from "./types";

export type { LocalProbe };
export { shellAvailable };

export type LocalKind = "lmstudio" | "ollama";

export const TIMEOUT_MS = 3000;

export const ALLOWED_PROVIDERS = ["varnel_cloud", "lmstudio_local", "ollama_local"] as const;

export const LMSTUDIO_BASE_URL = "http://localhost:1234";
export const OLLAMA_BASE_URL = "http://localhost:11434";

const DEFAULT_BASE_URL: Record<LocalKind, string> = {
  lmstudio: LMSTUDIO_BASE_URL,
  ollama: OLLAMA_BASE_URL,
};

// Substrings of models that cannot hold a conversation.
const NOT_CHAT = [
  "whisper",
  "stable-diffusion",
  "sd-",
  "sdxl",
  "flux",
  "embed",
  "embedding",
  "rerank",
  "tts",
  "kokoro",
  "bge-",
  "all-minilm",
  "voyage",
];

export function filterChatModels(models: string[]): string[] {
  return models.filter((model) => {
    const lower = model.toLowerCase();
    return !NOT_CHAT.some((part) => lower.includes(part));
  });
}

/**
 * The shell's probe; undefined outside the shell or when the call is
 * rejected. An empty base URL goes as it is (the probe answers it at once).
 */
export async function probeViaShell(kind: LocalKind, baseUrl?: string): Promise<LocalProbe | undefined> {
  if (!shellAvailable) return undefined;
  try {
    return await probeLocalModels(kind, baseUrl ?? null);
  } catch {
    return undefined;
  }
}

/** The backend's probe; always a record, not reachable on any failure. */
export async function probeViaFrontend(kind: LocalKind, baseUrl?: string): Promise<LocalProbe> {
  const fallback: LocalProbe = { reachable: false, models: [], url: baseUrl ?? DEFAULT_BASE_URL[kind] };
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), TIMEOUT_MS);
  try {
    const reply = await requestProbeLocal(kind, baseUrl, abort.signal);
    // Anything but an object is no record at all; the screen could not read it.
    return isRecord(reply) ? (reply as unknown as LocalProbe) : fallback;
  } catch {
    return fallback;
  } finally {
    clearTimeout(timer);
  }
}

async function probeKind(kind: LocalKind, baseUrl?: string): Promise<LocalProbe> {
  const native = await probeViaShell(kind, baseUrl);
  if (native?.reachable === true) return native;
  const backend = await probeViaFrontend(kind, baseUrl);
  if (backend.reachable === true) return backend;
  return native ?? backend;
}

export function probeLmStudio(baseUrl?: string): Promise<LocalProbe> {
  return probeKind("lmstudio", baseUrl);
}

export function probeOllama(baseUrl?: string): Promise<LocalProbe> {
  return probeKind("ollama", baseUrl);
}
