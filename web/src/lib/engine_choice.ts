// The settings screen's engine choices as records: what each click or
// keystroke stores, which local kind a record shows, and where the next
// lookup of each kind should look.

import { LMSTUDIO_BASE_URL, OLLAMA_BASE_URL, type LocalKind, type LocalProbe } from "./local_providers";
import type { EngineConfig } from "./types";

export const KIND_NAME: Record<LocalKind, string> = { lmstudio: "LM Studio", ollama: "Ollama" };

export function cloudEngine(): EngineConfig {
  return { providerId: "varnel_cloud" };
}

/** A source tab: the kind's default address, the model kept. */
export function localEngine(kind: LocalKind, current: EngineConfig): EngineConfig {
  return kind === "ollama"
    ? { providerId: "ollama_local", baseUrl: OLLAMA_BASE_URL, model: current.model }
    : { providerId: "lmstudio_local", baseUrl: LMSTUDIO_BASE_URL, model: current.model };
}

export function withModel(current: EngineConfig, model: string): EngineConfig {
  return { ...current, model };
}

export function withBaseUrl(current: EngineConfig, baseUrl: string): EngineConfig {
  return { ...current, baseUrl };
}

/** The tab shown as active: Ollama for an Ollama engine, LM Studio for every other, the cloud included. */
export function activeKind(engine: EngineConfig): LocalKind {
  return engine.providerId === "ollama_local" ? "ollama" : "lmstudio";
}

/** Each kind is looked up at the engine's address when the engine is of that kind, else at its default. */
export function lookupBaseUrls(engine: EngineConfig): Record<LocalKind, string | undefined> {
  return {
    lmstudio: engine.providerId === "lmstudio_local" ? engine.baseUrl : undefined,
    ollama: engine.providerId === "ollama_local" ? engine.baseUrl : undefined,
  };
}

/** The model names of a result; a reply without a list of names has none. */
export function modelsOf(result: LocalProbe | undefined): string[] {
  const models: unknown = result?.models;
  return Array.isArray(models) ? models.filter((m): m is string => typeof m === "string") : [];
}
