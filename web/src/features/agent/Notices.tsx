// The two rose lines under the title: the agent's own newest failure in this
// run, and the error of a call this screen made, with its reset.
import { FOCUS } from "../../components/focus";
import type { AgentTrouble } from "../../lib/agent_screen";
import { timeOfDay } from "../../lib/event_text";

export function TroubleLine({ trouble }: { trouble: AgentTrouble }) {
  return (
    <div
      data-testid="agent-trouble"
      className="mt-4 rounded-xl border border-rose-400/30 bg-rose-400/10 px-4 py-2.5 text-sm text-rose-400"
    >
      <span className="font-semibold">Ошибка агента: </span>
      {trouble.message}
      <span className="text-ink-muted">{` · ${timeOfDay(new Date(trouble.at))}`}</span>
    </div>
  );
}

export function ErrorLine({ error, onReset }: { error: string; onReset: () => void }) {
  return (
    <div className="mt-4 flex items-start gap-3 rounded-xl border border-rose-400/30 bg-rose-400/10 px-4 py-2.5">
      {/* Read whole: it wraps, and keeps the line breaks of a longer text. */}
      <span data-testid="error-line" className="min-w-0 flex-1 text-sm break-words whitespace-pre-line text-rose-400">
        Ошибка: {error}
      </span>
      <button
        type="button"
        onClick={onReset}
        className={`shrink-0 rounded-md px-2.5 py-1 text-xs font-semibold text-ink hover:bg-overlay/5 ${FOCUS}`}
      >
        Сбросить
      </button>
    </div>
  );
}
