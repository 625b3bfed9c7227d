// Which engine writes the cover letters: the cloud, or a chat model of a local
// LM Studio or Ollama server. Every choice is stored the moment it is made.
import { useEffect, useState } from "react";
import { FOCUS } from "../../components/focus";
import { TextField } from "../../components/TextField";
import { api, type ProviderEntry } from "../../lib/backend";
import {
  KIND_NAME,
  activeKind,
  cloudEngine,
  localEngine,
  lookupBaseUrls,
  modelsOf,
  withBaseUrl,
  withModel,
} from "../../lib/engine_choice";
import {
  ALLOWED_PROVIDERS,
  filterChatModels,
  probeLmStudio,
  probeOllama,
  type LocalKind,
  type LocalProbe,
} from "../../lib/local_providers";
import { loadEngine, saveEngine } from "../../lib/storage";
import { isRecord, type EngineConfig } from "../../lib/types";
import { Disclosure, Marker, Section } from "./parts";

const CLOUD_FALLBACK = "Claude 4.6 Sonnet и Haiku 4.5 на нашей инфраструктуре.";
const KINDS: LocalKind[] = ["lmstudio", "ollama"];

function CloudCard({
  available,
  selected,
  description,
  onChoose,
}: {
  available: boolean;
  selected: boolean;
  description: string;
  onChoose: () => void;
}) {
  return (
    <button
      type="button"
      disabled={!available}
      aria-pressed={selected}
      onClick={onChoose}
      className={`mb-3 flex w-full items-start gap-3 rounded-xl border p-4 text-left ${FOCUS} ${
        selected ? "border-accent bg-accent-bg-soft" : "border-card-border bg-card-bg"
      } ${available ? "hover:bg-card-bg-hover" : "cursor-not-allowed opacity-50"}`}
    >
      <span className="mt-0.5">
        <Marker on={selected} />
      </span>
      <span className="min-w-0 flex-1">
        <span className="block text-sm font-semibold text-ink">Tolvo Cloud</span>
        <span className="mt-0.5 block text-xs text-ink-muted">{description}</span>
        {!available && (
          <span className="mt-1.5 block text-xs font-medium text-amber-400">
            Cloud-трек требует ANTHROPIC_API_KEY на сервере
          </span>
        )}
      </span>
    </button>
  );
}

function RefreshButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={`rounded-lg border border-card-border px-3 py-1.5 text-xs font-semibold text-ink-dim hover:bg-overlay/5 hover:text-ink ${FOCUS}`}
    >
      Обновить
    </button>
  );
}

function SourceTabs({
  active,
  onChoose,
  onRefresh,
}: {
  active: LocalKind;
  onChoose: (kind: LocalKind) => void;
  onRefresh: () => void;
}) {
  return (
    <div className="flex items-center gap-3">
      <div role="group" aria-label="Источник" className="flex gap-1 rounded-lg bg-overlay/5 p-1">
        {KINDS.map((kind) => (
          <button
            key={kind}
            type="button"
            aria-pressed={kind === active}
            onClick={() => onChoose(kind)}
            className={`rounded-md px-3 py-1.5 text-xs font-semibold ${FOCUS} ${
              kind === active ? "bg-bg-0 text-ink shadow-sm" : "text-ink-muted hover:text-ink"
            }`}
          >
            {KIND_NAME[kind]}
          </button>
        ))}
      </div>
      <div className="flex-1" />
      <RefreshButton onClick={onRefresh} />
    </div>
  );
}

function LocalProbeBadge({
  kind,
  result,
  onRefresh,
}: {
  kind: LocalKind;
  result: LocalProbe | undefined;
  onRefresh: () => void;
}) {
  const up = result?.reachable === true;
  const text = up
    ? `${KIND_NAME[kind]} запущен · ${modelsOf(result).length} моделей`
    : `${KIND_NAME[kind]} не отвечает`;
  return (
    <div
      className={`mt-3 flex items-center gap-3 rounded-lg border px-3 py-2 ${
        up ? "border-accent/30 bg-accent-bg-soft" : "border-yellow-400/30 bg-yellow-400/5"
      }`}
    >
      <span aria-hidden className={`h-2 w-2 shrink-0 rounded-full ${up ? "bg-accent" : "bg-yellow-400"}`} />
      <span
        role="status"
        className={`min-w-0 flex-1 truncate text-xs font-semibold ${up ? "text-accent" : "text-yellow-400"}`}
      >
        {text}
      </span>
      <RefreshButton onClick={onRefresh} />
    </div>
  );
}

function ModelGrid({
  models,
  chosen,
  onChoose,
}: {
  models: string[];
  chosen: string | undefined;
  onChoose: (model: string) => void;
}) {
  if (models.length === 0) {
    return (
      <div className="mt-3 rounded-lg border border-dashed border-line-strong px-4 py-5 text-center text-xs text-ink-muted">
        <p>Сервер не отвечает или нет загруженных моделей.</p>
        <p className="mt-1">Запустите LM Studio (Developer → Start Server) и нажмите «Обновить».</p>
      </div>
    );
  }
  return (
    <div className="mt-3">
      <p className="mb-2 text-[11px] font-bold tracking-wider text-ink-muted uppercase">
        Установлено · {models.length}
      </p>
      <ul aria-label="Модели" className="grid grid-cols-1 gap-1.5 min-[1000px]:grid-cols-2">
        {models.map((model, i) => {
          const on = model === chosen;
          return (
            <li key={`${i}:${model}`}>
              <button
                type="button"
                aria-pressed={on}
                onClick={() => onChoose(model)}
                className={`flex w-full items-center gap-2.5 rounded-lg border px-3 py-2 text-left ${FOCUS} ${
                  on ? "border-accent bg-accent-bg-soft" : "border-card-border hover:bg-card-bg-hover"
                }`}
              >
                <Marker on={on} />
                <span className="min-w-0 flex-1 truncate font-mono text-xs text-ink">{model}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function EngineSection() {
  const [engine, setEngine] = useState<EngineConfig>(loadEngine);
  const [providers, setProviders] = useState<ProviderEntry[]>([]);
  const [cloudAvailable, setCloudAvailable] = useState(false);
  const [results, setResults] = useState<Partial<Record<LocalKind, LocalProbe>>>({});

  const persistEngine = (next: EngineConfig) => {
    setEngine(next);
    saveEngine(next);
  };

  // Each answer replaces its kind's result when it arrives; the older one stays shown until then.
  const refreshLocal = (from: EngineConfig) => {
    const urls = lookupBaseUrls(from);
    const lookups: Record<LocalKind, (baseUrl?: string) => Promise<LocalProbe>> = {
      lmstudio: probeLmStudio,
      ollama: probeOllama,
    };
    for (const kind of KINDS) {
      lookups[kind](urls[kind]).then(
        (result) => setResults((shown) => ({ ...shown, [kind]: result })),
        () => {},
      );
    }
  };

  useEffect(() => {
    api
      .providers()
      .then((list) => {
        const entries = Array.isArray(list?.providers) ? list.providers : [];
        const allowed: readonly string[] = ALLOWED_PROVIDERS;
        setProviders(entries.filter((p) => isRecord(p) && allowed.includes(p.id as string)));
        setCloudAvailable(list.cloudAvailable === true);
      })
      .catch(() => {
        /* no backend: the cloud stays unavailable */
      });
    refreshLocal(engine);
    // Once, with the engine as loaded.
  }, []);

  const kind = activeKind(engine);
  const result = results[kind];
  const cloud = providers.find((p) => p.id === "varnel_cloud");
  const cloudDescription = cloud && typeof cloud.description === "string" ? cloud.description : CLOUD_FALLBACK;
  const refresh = () => refreshLocal(engine);

  return (
    <Section title="Движок" subtitle="кто пишет сопроводительные за вас">
      <CloudCard
        available={cloudAvailable}
        selected={engine.providerId === "varnel_cloud"}
        description={cloudDescription}
        onChoose={() => persistEngine(cloudEngine())}
      />
      <Disclosure title="Локальная модель · $0 за токены">
        <SourceTabs active={kind} onChoose={(k) => persistEngine(localEngine(k, engine))} onRefresh={refresh} />
        <LocalProbeBadge kind={kind} result={result} onRefresh={refresh} />
        <ModelGrid
          models={filterChatModels(modelsOf(result))}
          chosen={engine.model}
          onChoose={(model) => persistEngine(withModel(engine, model))}
        />
        <div className="mt-4">
          <Disclosure title="Подключение">
            <div className="grid gap-3">
              <TextField
                mono
                label="Base URL"
                value={engine.baseUrl ?? ""}
                onChange={(value) => persistEngine(withBaseUrl(engine, value))}
              />
              <TextField
                mono
                label="Имя модели вручную"
                value={engine.model ?? ""}
                placeholder={engine.providerId === "ollama_local" ? "llama3.3" : "openai/gpt-oss-20b"}
                onChange={(value) => persistEngine(withModel(engine, value))}
              />
            </div>
          </Disclosure>
        </div>
      </Disclosure>
    </Section>
  );
}
