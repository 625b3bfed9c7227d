// The run state at a glance: a coloured dot and a label; while running the
// dot pulses and the elapsed time follows. A run whose agent reports only
// failures reads "Сбои" in rose, not the green "Поиск идёт".
import type { RunState } from "./run_state";

const LOOK: Record<RunState, { label: string; dot: string; text: string }> = {
  idle: { label: "Готов", dot: "bg-ink-muted", text: "text-ink-muted" },
  starting: { label: "Стартуем", dot: "bg-yellow-400", text: "text-yellow-400" },
  running: { label: "Поиск идёт", dot: "bg-accent", text: "text-accent" },
  paused: { label: "На паузе", dot: "bg-yellow-400", text: "text-yellow-400" },
  error: { label: "Сбой", dot: "bg-rose-400", text: "text-rose-400" },
};

// A run under way whose agent reports only failures.
const TROUBLED = { label: "Сбои", dot: "bg-rose-400", text: "text-rose-400" };

export function StatusPill({ run, elapsed, troubled }: { run: RunState; elapsed?: string; troubled?: boolean }) {
  const look = troubled && run === "running" ? TROUBLED : LOOK[run];
  return (
    <div
      data-testid="status-pill"
      role="status"
      className={`flex shrink-0 items-center gap-2 rounded-full border border-card-border bg-card-bg px-3 py-1.5 text-xs font-semibold whitespace-nowrap ${look.text}`}
    >
      <span className="relative flex h-2 w-2">
        {run === "running" && <span className={`ring-pulse absolute inset-0 rounded-full ${look.dot}`} />}
        <span className={`relative h-2 w-2 rounded-full ${look.dot}`} />
      </span>
      <span className="tabular-nums">
        {look.label}
        {run === "running" && elapsed !== undefined && ` · ${elapsed}`}
      </span>
    </div>
  );
}
