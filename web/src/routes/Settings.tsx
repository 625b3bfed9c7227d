// The settings screen: which engine writes the cover letters (the cloud, or a
// chat model of a local LM Studio or Ollama server), the colour theme, and
// the account with logout. Every choice is stored the moment it is made;
// the screen itself keeps only what it shows.
import { useEffect, useState, type CSSProperties, type ReactNode } from "react";
import { Link, useNavigate } from "react-router";
import { FOCUS } from "../components/focus";
import { ChevronIcon } from "../components/icons";
import { TextField } from "../components/TextField";
import { api, type ProviderEntry } from "../lib/backend";
import {
  KIND_NAME,
  activeKind,
  cloudEngine,
  localEngine,
  lookupBaseUrls,
  modelsOf,
  withBaseUrl,
  withModel,
} from "../lib/engine_choice";
import {
  ALLOWED_PROVIDERS,
  filterChatModels,
  probeLmStudio,
  probeOllama,
  type LocalKind,
  type LocalProbe,
} from "../lib/local_providers";
import { loadEngine, loadSession, resetAll, saveEngine } from "../lib/storage";
import { loadTheme, saveTheme } from "../lib/theme";
import { isRecord, type EngineConfig, type Theme } from "../lib/types";

const CLOUD_FALLBACK = "Claude 4.6 Sonnet и Haiku 4.5 на нашей инфраструктуре.";
const KINDS: LocalKind[] = ["lmstudio", "ollama"];

function Section({ title, subtitle, children }: { title: string; subtitle: string; children: ReactNode }) {
  return (
    <section className="mt-8">
      <div className="mb-3 flex items-baseline gap-2">
        <h2 className="text-sm font-bold text-ink">{title}</h2>
        <span className="text-xs text-ink-muted">{subtitle}</span>
      </div>
      {children}
    </section>
  );
}

function Marker({ on }: { on: boolean }) {
  return (
    <span
      aria-hidden
      className={`flex h-4 w-4 shrink-0 items-center justify-center rounded-full border ${
        on ? "border-accent" : "border-line-strong"
      }`}
    >
      {on && <span className="h-2 w-2 rounded-full bg-accent" />}
    </span>
  );
}

function Disclosure({ title, children }: { title: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="rounded-xl border border-card-border bg-card-bg">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className={`flex w-full items-center justify-between gap-3 rounded-xl px-4 py-3 text-left text-sm font-semibold text-ink hover:bg-card-bg-hover ${FOCUS}`}
      >
        {title}
        <span className={`text-ink-muted transition-transform ${open ? "rotate-180" : ""}`}>
          <ChevronIcon />
        </span>
      </button>
      {open && <div className="border-t border-line px-4 py-4">{children}</div>}
    </div>
  );
}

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

interface PreviewColours {
  background: string;
  surface: string;
  line: string;
  muted: string;
  accent: string;
}

const PREVIEW: Record<Theme, PreviewColours> = {
  dark: {
    background: "#0a0a0c",
    surface: "#13131a",
    line: "rgb(255 255 255 / 0.08)",
    muted: "#52525b",
    accent: "#4ade80",
  },
  light: { background: "#f4f4f5", surface: "#ffffff", line: "rgb(0 0 0 / 0.08)", muted: "#a1a1aa", accent: "#16a34a" },
  system: {
    background: "linear-gradient(to bottom right, #0a0a0c 50%, #f4f4f5 50%)",
    surface: "rgb(255 255 255 / 0.1)",
    line: "rgb(127 127 127 / 0.18)",
    muted: "#71717a",
    accent: "#4ade80",
  },
};

const THEMES: Array<{ theme: Theme; label: string }> = [
  { theme: "dark", label: "Тёмная" },
  { theme: "light", label: "Светлая" },
  { theme: "system", label: "Системная" },
];

function ThemePreview({ colours }: { colours: PreviewColours }) {
  const bar = (width: string): CSSProperties => ({ width, background: colours.line });
  return (
    <span aria-hidden className="block h-20 overflow-hidden rounded-lg p-2" style={{ background: colours.background }}>
      <span
        className="flex h-4 items-center gap-1 rounded px-1.5"
        style={{ background: colours.surface, border: `1px solid ${colours.line}` }}
      >
        <span className="h-1.5 w-1.5 rounded-full" style={{ background: colours.muted }} />
        <span className="h-1 w-6 rounded-full" style={{ background: colours.line }} />
        <span className="flex-1" />
        <span className="h-1.5 w-1.5 rounded-full" style={{ background: colours.accent }} />
      </span>
      <span className="mt-2 block h-1.5 rounded-full" style={bar("75%")} />
      <span className="mt-1.5 block h-1.5 rounded-full" style={bar("66.67%")} />
      <span className="mt-1.5 block h-1.5 rounded-full" style={bar("50%")} />
    </span>
  );
}

function ThemeCard({
  theme,
  label,
  selected,
  onChoose,
}: {
  theme: Theme;
  label: string;
  selected: boolean;
  onChoose: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onChoose}
      className={`rounded-xl border p-2 text-left ${FOCUS} ${
        selected ? "border-accent" : "border-card-border hover:border-card-border-strong"
      }`}
    >
      <ThemePreview colours={PREVIEW[theme]} />
      <span className="mt-2 flex items-center justify-between px-1 text-xs font-semibold text-ink">
        {label}
        {selected && (
          <svg
            width="14"
            height="14"
            viewBox="0 0 24 24"
            fill="none"
            stroke="currentColor"
            strokeWidth={3}
            aria-hidden
            className="text-accent"
          >
            <path d="M5 12l5 5 9-10" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
        )}
      </span>
    </button>
  );
}

function AccountCard({ onLogout }: { onLogout: () => void }) {
  // Read as drawn: the session may have changed since the screen opened.
  const session = loadSession();
  const name = session ? (typeof session.name === "string" ? session.name : "") : undefined;
  const initials = name === undefined ? "Г" : name.slice(0, 2).toUpperCase();
  return (
    <div className="flex items-center gap-3 rounded-xl border border-card-border bg-card-bg p-4">
      <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-gradient-to-br from-accent to-accent-cool text-sm font-extrabold whitespace-pre text-black">
        {initials}
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-semibold text-ink">{name ?? "Гость"}</span>
        <span className="block truncate text-xs text-ink-muted">{session ? String(session.email ?? "") : "—"}</span>
      </span>
      <button
        type="button"
        onClick={onLogout}
        className={`rounded-lg border border-rose-400/30 px-3 py-1.5 text-xs font-semibold text-rose-400 hover:bg-rose-400/10 ${FOCUS}`}
      >
        Выйти
      </button>
    </div>
  );
}

export default function Settings() {
  const navigate = useNavigate();
  const [engine, setEngine] = useState<EngineConfig>(loadEngine);
  const [providers, setProviders] = useState<ProviderEntry[]>([]);
  const [cloudAvailable, setCloudAvailable] = useState(false);
  const [results, setResults] = useState<Partial<Record<LocalKind, LocalProbe>>>({});
  const [theme, setTheme] = useState<Theme>(loadTheme);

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

  const logout = () => {
    resetAll();
    navigate("/onboarding", { replace: true });
  };

  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto max-w-[720px] px-6 pt-6 pb-10">
        <Link
          to="/agent"
          className={`inline-flex items-center gap-1 rounded text-xs font-semibold text-ink-muted hover:text-ink ${FOCUS}`}
        >
          <span aria-hidden>←</span> К агенту
        </Link>
        <h1 className="mt-2 text-2xl font-extrabold tracking-tight text-ink">Настройки</h1>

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

        <Section title="Внешний вид" subtitle="как оформить интерфейс">
          <div className="grid grid-cols-3 gap-3">
            {THEMES.map(({ theme: t, label }) => (
              <ThemeCard
                key={t}
                theme={t}
                label={label}
                selected={theme === t}
                onChoose={() => {
                  saveTheme(t);
                  setTheme(t);
                }}
              />
            ))}
          </div>
        </Section>

        <Section title="Аккаунт" subtitle="сессия на этом устройстве">
          <AccountCard onLogout={logout} />
        </Section>

        <p className="mt-10 text-center text-[11px] text-ink-faint">Tolvo для macOS · v0.1.0</p>
      </div>
    </div>
  );
}
