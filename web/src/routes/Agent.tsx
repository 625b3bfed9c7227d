// The agent screen: readiness, the job sites and their sign-in, test or live
// mode, start and pause, today's progress and the last event. Site statuses,
// the counter and the last event come from the store, which the page-wide
// sync keeps; the run state lives here and is restored from the native
// status when the screen opens.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { motion } from "motion/react";
import { FOCUS } from "../components/focus";
import { AddPlatformModal } from "../components/agent/AddPlatformModal";
import { ProfileModal } from "../components/agent/ProfileModal";
import { StatusPill } from "../components/agent/StatusPill";
import {
  agentTrouble,
  DAILY_LIMIT,
  dailyBarWidth,
  failureText,
  formatElapsedNumeric,
  formatLastEvent,
  isStaleAuthEvent,
  loadLiveMode,
  saveLiveMode,
  withSite,
  type RunState,
} from "../lib/agent_screen";
import { authOpenWindow, getAgentStatus, pauseAgent, startAgent } from "../lib/bridge";
import { HH_RU_KEY } from "../lib/config";
import { onPageEvent } from "../lib/page_events";
import { loadPlatforms, loadProfile, loadResume, savePlatforms, saveProfile, saveResume } from "../lib/storage";
import { timeOfDay } from "../lib/event_text";
import { lastUnsavedSignIn, loadAgentLog, loadDailySent, loadLastEvent } from "../lib/sync";
import { isRecord, type Platform, type StoredProfile } from "../lib/types";

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function firstCity(profile: StoredProfile | undefined): string {
  return Array.isArray(profile?.cities) ? text(profile.cities[0]) : "";
}

function Card({ title, action, children }: { title: string; action?: ReactNode; children: ReactNode }) {
  return (
    <section className="rounded-2xl border border-card-border bg-card-bg p-5">
      <div className="mb-3 flex items-center justify-between gap-3">
        <h2 className="text-xs font-bold tracking-wider text-ink-muted uppercase">{title}</h2>
        {action}
      </div>
      {children}
    </section>
  );
}

function Check({ done }: { done: boolean }) {
  return done ? (
    <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-accent text-black">
      <svg width="11" height="11" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={3.5} aria-hidden>
        <path d="M5 12l5 5 9-10" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
    </span>
  ) : (
    <span className="flex h-5 w-5 shrink-0 items-center justify-center">
      <span className="h-2 w-2 rounded-full bg-ink-faint" />
    </span>
  );
}

const SITE_DOT: Record<string, string> = {
  connected: "bg-accent shadow-[0_0_8px_var(--accent)]",
  syncing: "bg-yellow-400",
};

export default function Agent() {
  const navigate = useNavigate();
  const [profile, setProfile] = useState(loadProfile);
  const [resume, setResume] = useState(loadResume);
  const [sites, setSites] = useState(loadPlatforms);
  const [run, setRunState] = useState<RunState>("idle");
  const [error, setError] = useState<string | undefined>(undefined);
  const [sentToday, setSentToday] = useState(() => loadDailySent().count);
  const [lastEvent, setLastEvent] = useState(loadLastEvent);
  const [log, setLog] = useState(loadAgentLog);
  const [live, setLive] = useState(loadLiveMode);
  const [startedAt, setStartedAt] = useState<number | undefined>(undefined);
  // Where this run's part of the agent log begins: the start click, so that
  // nothing the agent reports before the start call answers is missed.
  const [runSince, setRunSince] = useState<number | undefined>(undefined);
  const [profileOpen, setProfileOpen] = useState(false);
  const [addOpen, setAddOpen] = useState(false);
  const [, setTick] = useState(0);

  // Replies that arrive after the screen was left are dropped.
  const open = useRef(true);
  // The guard against a second start reads the state as it is now, not as
  // it was when the click handler was drawn.
  const runRef = useRef<RunState>("idle");
  const setRun = useCallback((next: RunState) => {
    runRef.current = next;
    setRunState(next);
  }, []);

  const rereadProfile = useCallback(() => {
    setProfile(loadProfile());
    setResume(loadResume());
    setSites(loadPlatforms());
  }, []);

  useEffect(() => {
    open.current = true;
    getAgentStatus()
      .then((status) => {
        if (!open.current || !isRecord(status) || status.state !== "running") return;
        setRun("running");
        const at = Date.parse(text((status as { started_at?: unknown }).started_at));
        setStartedAt(Number.isNaN(at) ? undefined : at);
        setRunSince(Number.isNaN(at) ? -Infinity : at);
      })
      .catch(() => {
        /* the screen stays idle */
      });
    const stops = [
      onPageEvent("tq:platforms-updated", () => setSites(loadPlatforms())),
      onPageEvent("tq:daily-sent-updated", () => setSentToday(loadDailySent().count)),
      onPageEvent("tq:last-event-updated", () => {
        const last = loadLastEvent();
        setLastEvent(last);
        // An agent that ended on its own reports it as an error: the screen asks whether it still runs.
        if (last?.type !== "error" || runRef.current !== "running") return;
        getAgentStatus()
          .then((status) => {
            if (open.current && runRef.current === "running" && isRecord(status) && status.state !== "running")
              setRun("error");
          })
          .catch(() => {
            /* the screen keeps its state */
          });
      }),
      onPageEvent("tq:sign-in-unsaved", () => {
        const key = lastUnsavedSignIn();
        const site = loadPlatforms().find((s) => isRecord(s) && s.id === key);
        setError(`вход на ${site?.label ?? key ?? "площадку"} не сохранён, войдите ещё раз`);
      }),
      onPageEvent("tq:agent-log-updated", () => setLog(loadAgentLog())),
      onPageEvent("tq:profile-switched", rereadProfile),
    ];
    const timer = window.setInterval(() => setTick((n) => n + 1), 1000);
    return () => {
      open.current = false;
      for (const stop of stops) stop();
      window.clearInterval(timer);
    };
  }, [setRun, rereadProfile]);

  const role = text(profile?.role);
  const resumeText = text(resume?.text);
  const siteList = sites.filter(isRecord) as Platform[];
  const connected = siteList.filter((s) => s.status === "connected");
  const ready = role !== "" && resumeText !== "" && connected.length > 0;

  const start = () => {
    if (runRef.current !== "idle" && runRef.current !== "error") return;
    if (!ready) return;
    setRun("starting");
    setError(undefined);
    setRunSince(Date.now());
    startAgent({ apply: live }).then(
      () => {
        if (!open.current) return;
        setStartedAt(Date.now());
        setRun("running");
      },
      (failure: unknown) => {
        if (!open.current) return;
        setError(failureText(failure));
        setRun("error");
      },
    );
  };

  const pause = () => {
    pauseAgent().then(
      () => {
        if (open.current) setRun("paused");
      },
      (failure: unknown) => {
        if (!open.current) return;
        setError(failureText(failure));
        setRun("error");
      },
    );
  };

  const signIn = (id: string) => {
    authOpenWindow(id).catch((failure: unknown) => {
      if (open.current) setError(failureText(failure));
    });
  };

  const resetError = () => {
    setError(undefined);
    if (runRef.current === "error") setRun("idle");
  };

  // A refused write leaves the store as it was; the screen shows the store.
  const storeSites = (next: Platform[]) => {
    try {
      savePlatforms(next);
    } catch {
      /* shown as stored */
    }
    setSites(loadPlatforms());
  };

  const addSite = (id: string) => {
    const next = withSite(sites, id);
    if (next !== sites) storeSites(next);
    setAddOpen(false);
  };

  const uploadPlaceholderResume = () => {
    try {
      saveResume({ filename: "profile.pdf", text: "placeholder", uploadedAt: new Date().toISOString() });
    } catch {
      /* shown as stored */
    }
    setResume(loadResume());
  };

  const saveProfileFromDialog = (next: StoredProfile) => {
    try {
      saveProfile(next);
    } catch {
      /* shown as stored */
    }
    setProfile(loadProfile());
    setProfileOpen(false);
  };

  const flipMode = () => {
    setLive(!live);
    saveLiveMode(!live);
  };

  const elapsed = startedAt !== undefined ? formatElapsedNumeric(startedAt, Date.now()) : undefined;
  // What the agent itself reported: a run whose every step fails is not "going".
  const trouble =
    (run === "running" || run === "paused") && runSince !== undefined ? agentTrouble(log, runSince) : undefined;
  const [titleHead, titleTail] = trouble
    ? ["Агент сообщает", "об ошибке."]
    : run === "running"
      ? ["Поиск идёт.", "Можно отдохнуть."]
      : ready
        ? ["Всё готово.", "Поехали."]
        : ["Соберём пару деталей.", "И запустим."];

  const salary = typeof profile?.salaryFrom === "number" ? profile.salaryFrom : 0;
  const city = firstCity(profile);
  const resumeName = text(resume?.filename);

  const readiness: Array<{ label: string; done: boolean; hint: string; action?: ReactNode }> = [
    {
      label: "Профиль заполнен",
      done: role !== "",
      hint: profile ? role : "Заполните роль в Настройках",
    },
    {
      label: "Резюме загружено",
      done: resumeText !== "",
      hint: resume ? resumeName : "Резюме для этого профиля ещё не добавлено",
      action:
        resumeText === "" ? (
          <button
            type="button"
            onClick={uploadPlaceholderResume}
            className={`shrink-0 rounded-md border border-card-border-strong px-2.5 py-1 text-xs font-semibold text-ink hover:bg-overlay/5 ${FOCUS}`}
          >
            Загрузить резюме
          </button>
        ) : undefined,
    },
    {
      label: "Площадки авторизованы",
      done: connected.length > 0,
      hint: `${connected.length} из ${siteList.length}`,
    },
  ];

  const lastLine = lastEvent && !isStaleAuthEvent(lastEvent, siteList) ? formatLastEvent(lastEvent) : "";

  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto max-w-[1040px] px-8 py-7">
        <div className="flex items-start justify-between gap-6">
          <div className="min-w-0">
            <div className="text-xs font-bold tracking-wider text-ink-muted uppercase">Агент</div>
            <h1 className="mt-1 text-[28px] leading-tight font-extrabold tracking-tight text-ink">
              {titleHead} <span className={trouble ? "text-rose-400" : "text-accent"}>{titleTail}</span>
            </h1>
            <div className="mt-2 truncate text-sm text-ink-dim">
              {role !== "" ? (
                <>
                  {"Профиль: "}
                  <button
                    type="button"
                    onClick={() => setProfileOpen(true)}
                    className={`font-semibold text-ink underline decoration-ink-faint underline-offset-4 hover:decoration-accent ${FOCUS}`}
                  >
                    {role}
                  </button>
                  {city !== "" && ` · ${city}`}
                  {salary !== 0 && ` · от ${salary.toLocaleString("ru-RU")} ₽`}
                </>
              ) : (
                <button
                  type="button"
                  onClick={() => setProfileOpen(true)}
                  className={`font-semibold text-accent hover:underline ${FOCUS}`}
                >
                  Настроить профиль →
                </button>
              )}
            </div>
          </div>
          <StatusPill run={run} troubled={trouble !== undefined} {...(elapsed !== undefined ? { elapsed } : {})} />
        </div>

        {trouble && (
          <div
            data-testid="agent-trouble"
            className="mt-4 rounded-xl border border-rose-400/30 bg-rose-400/10 px-4 py-2.5 text-sm text-rose-400"
          >
            <span className="font-semibold">Ошибка агента: </span>
            {trouble.message}
            <span className="text-ink-muted">{` · ${timeOfDay(new Date(trouble.at))}`}</span>
          </div>
        )}

        {error !== undefined && (
          <div className="mt-4 flex items-center gap-3 rounded-xl border border-rose-400/30 bg-rose-400/10 px-4 py-2.5">
            <span className="min-w-0 flex-1 truncate text-sm text-rose-400" title={`Ошибка: ${error}`}>
              Ошибка: {error}
            </span>
            <button
              type="button"
              onClick={resetError}
              className={`shrink-0 rounded-md px-2.5 py-1 text-xs font-semibold text-ink hover:bg-overlay/5 ${FOCUS}`}
            >
              Сбросить
            </button>
          </div>
        )}

        <div className="mt-6 grid grid-cols-2 gap-4">
          <Card
            title="Готовность"
            action={
              <button
                type="button"
                onClick={rereadProfile}
                className={`rounded-md px-2 py-1 text-xs font-semibold text-ink-muted hover:bg-overlay/5 hover:text-ink ${FOCUS}`}
              >
                Обновить
              </button>
            }
          >
            <ul className="space-y-1">
              {readiness.map((item) => {
                const body = (
                  <>
                    <Check done={item.done} />
                    <span className="shrink-0 text-sm font-semibold text-ink">{item.label}</span>
                    <span className="min-w-0 flex-1 truncate text-right text-xs text-ink-muted">{item.hint}</span>
                  </>
                );
                return (
                  <li key={item.label} data-testid="readiness-item" data-done={item.done}>
                    {item.action ? (
                      <div className="flex items-center gap-3 rounded-lg px-2 py-2">
                        {body}
                        {item.action}
                      </div>
                    ) : (
                      <button
                        type="button"
                        onClick={() => navigate("/settings")}
                        className={`flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-overlay/5 ${FOCUS}`}
                      >
                        {body}
                        <span className="shrink-0 text-ink-muted">→</span>
                      </button>
                    )}
                  </li>
                );
              })}
            </ul>
          </Card>

          <Card
            title="Площадки"
            action={
              <button
                type="button"
                onClick={() => setAddOpen(true)}
                className={`rounded-md px-2 py-1 text-xs font-semibold text-accent hover:bg-overlay/5 ${FOCUS}`}
              >
                + Добавить
              </button>
            }
          >
            {siteList.length === 0 ? (
              <p className="text-sm text-ink-muted">
                Ни одной площадки. Нажмите «+ Добавить», чтобы подключить {HH_RU_KEY}, LinkedIn и другие.
              </p>
            ) : (
              <ul className="space-y-1">
                {siteList.map((site, index) => (
                  <li
                    key={`${text(site.id)}-${index}`}
                    data-testid="site-row"
                    className="flex items-center gap-3 rounded-lg px-2 py-1.5"
                  >
                    <span
                      data-testid="site-dot"
                      data-status={site.status}
                      className={`h-2 w-2 shrink-0 rounded-full ${SITE_DOT[site.status] ?? "bg-ink-faint"}`}
                    />
                    <span className="min-w-0 flex-1 truncate text-sm font-semibold text-ink">{text(site.label)}</span>
                    {site.status === "connected" ? (
                      <span className="text-xs font-semibold text-accent">авторизовано</span>
                    ) : (
                      <button
                        type="button"
                        onClick={() => signIn(text(site.id))}
                        className={`rounded-md border border-card-border-strong px-2 py-0.5 text-xs font-semibold text-ink hover:bg-overlay/5 ${FOCUS}`}
                      >
                        Войти →
                      </button>
                    )}
                    <button
                      type="button"
                      title="Убрать площадку"
                      aria-label="Убрать площадку"
                      onClick={() => storeSites(siteList.filter((_, i) => i !== index))}
                      className={`flex h-6 w-6 items-center justify-center rounded-md text-ink-muted hover:bg-overlay/5 hover:text-ink ${FOCUS}`}
                    >
                      ×
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </Card>

          <Card title="Запуск">
            {run === "running" || run === "paused" ? (
              <div className="grid grid-cols-2 gap-2">
                <button
                  type="button"
                  onClick={pause}
                  className={`rounded-xl border border-card-border-strong px-4 py-3 text-sm font-bold text-ink hover:bg-overlay/5 ${FOCUS}`}
                >
                  {"❚❚ "}
                  {run === "running" ? "Пауза" : "На паузе"}
                </button>
                <button
                  type="button"
                  onClick={() => navigate("/feed")}
                  className={`rounded-xl bg-overlay/5 px-4 py-3 text-sm font-bold text-ink hover:bg-overlay/10 ${FOCUS}`}
                >
                  Смотреть в Ленте →
                </button>
              </div>
            ) : (
              <div className="space-y-2">
                <button
                  type="button"
                  onClick={start}
                  disabled={!ready || run === "starting"}
                  className={`w-full rounded-xl bg-accent px-4 py-3 text-sm font-bold text-black hover:brightness-110 disabled:cursor-not-allowed disabled:opacity-40 ${FOCUS}`}
                >
                  {run === "starting" ? "Стартуем…" : live ? "Запустить поиск боевой" : "Запустить (тестовый режим)"}
                </button>
                <button
                  type="button"
                  role="switch"
                  aria-checked={live}
                  onClick={flipMode}
                  className={`flex w-full items-center gap-3 rounded-xl border px-4 py-3 text-left ${FOCUS} ${
                    live ? "border-rose-400/40 bg-rose-400/10" : "border-card-border bg-card-bg hover:bg-card-bg-hover"
                  }`}
                >
                  <span className="min-w-0 flex-1">
                    <span className={`block text-sm font-semibold ${live ? "text-rose-400" : "text-ink"}`}>
                      {live ? "Боевой режим включён" : "Тестовый режим (dry-run)"}
                    </span>
                    <span className="mt-0.5 block text-xs text-ink-muted">
                      {live
                        ? `Отклики реально отправляются на ${HH_RU_KEY} от вашего имени`
                        : "Письма генерируются, но не отправляются. Безопасно проверить настройки."}
                    </span>
                  </span>
                  <span
                    aria-hidden
                    className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${live ? "bg-rose-400" : "bg-line-strong"}`}
                  >
                    <span
                      className={`absolute top-0.5 h-4 w-4 rounded-full bg-white shadow transition-all ${live ? "left-[18px]" : "left-0.5"}`}
                    />
                  </span>
                </button>
              </div>
            )}
          </Card>

          <Card title="Лимит на сегодня">
            <div className="flex items-baseline gap-2">
              <span data-testid="sent-today" className="text-4xl font-extrabold text-ink tabular-nums">
                {sentToday}
              </span>
              <span className="text-sm font-semibold text-ink-muted">/ {DAILY_LIMIT}</span>
            </div>
            <div className="mt-3 h-2 overflow-hidden rounded-full bg-overlay/5">
              <motion.div
                data-testid="daily-bar"
                style={{ width: `${dailyBarWidth(sentToday)}%` }}
                className={`h-full rounded-full ${
                  sentToday > 0
                    ? "bg-[linear-gradient(90deg,var(--accent),var(--accent-cool),var(--accent))] bg-[length:200%_100%]"
                    : "bg-ink-faint"
                }`}
                {...(sentToday > 0
                  ? {
                      animate: { backgroundPositionX: ["0%", "200%"] },
                      transition: { duration: 3, repeat: Infinity, ease: "linear" },
                    }
                  : {})}
              />
            </div>
            {lastLine !== "" && (
              <p data-testid="last-event" className="mt-3 truncate text-xs text-ink-dim" title={lastLine}>
                {lastLine}
              </p>
            )}
          </Card>
        </div>
      </div>

      {profileOpen && (
        <ProfileModal profile={profile} onSave={saveProfileFromDialog} onClose={() => setProfileOpen(false)} />
      )}
      {addOpen && (
        <AddPlatformModal listed={siteList.map((s) => text(s.id))} onAdd={addSite} onClose={() => setAddOpen(false)} />
      )}
    </div>
  );
}
