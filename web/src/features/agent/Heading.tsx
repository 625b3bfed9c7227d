// The screen's title, which says what the run is doing (or what it still
// needs), the active profile's line that opens its dialog, and the status pill.
import { FOCUS } from "../../components/focus";
import { filled } from "../../lib/blank";
import type { StoredProfile } from "../../lib/types";
import { type RunState } from "./run_state";
import { StatusPill } from "./StatusPill";
import { text } from "./text";

function firstCity(profile: StoredProfile | undefined): string {
  return Array.isArray(profile?.cities) ? text(profile.cities[0]) : "";
}

export function Heading(props: {
  profile: StoredProfile | undefined;
  run: RunState;
  ready: boolean;
  troubled: boolean;
  /** The agent ended on its own. */
  stopped: boolean;
  elapsed: string | undefined;
  onProfile: () => void;
}) {
  const { profile, run, ready, troubled, stopped, elapsed, onProfile } = props;
  const rose = troubled || stopped;
  const [titleHead, titleTail] = stopped
    ? ["Агент остановился.", "Можно запустить снова."]
    : troubled
      ? ["Агент сообщает", "об ошибке."]
      : run === "running"
        ? ["Поиск идёт.", "Можно отдохнуть."]
        : ready
          ? ["Всё готово.", "Поехали."]
          : ["Соберём пару деталей.", "И запустим."];
  const role = text(profile?.role);
  const salary = typeof profile?.salaryFrom === "number" ? profile.salaryFrom : 0;
  const city = firstCity(profile);

  return (
    <div className="flex items-start justify-between gap-6">
      <div className="min-w-0">
        <div className="text-xs font-bold tracking-wider text-ink-muted uppercase">Агент</div>
        <h1 className="mt-1 text-[28px] leading-tight font-extrabold tracking-tight text-ink">
          {titleHead} <span className={rose ? "text-rose-400" : "text-accent"}>{titleTail}</span>
        </h1>
        <div className="mt-2 truncate text-sm text-ink-dim">
          {filled(role) ? (
            <>
              {"Профиль: "}
              <button
                type="button"
                onClick={onProfile}
                className={`font-semibold text-ink underline decoration-ink-faint underline-offset-4 hover:decoration-accent ${FOCUS}`}
              >
                {role}
              </button>
              {filled(city) && ` · ${city}`}
              {salary !== 0 && ` · от ${salary.toLocaleString("ru-RU")} ₽`}
            </>
          ) : (
            <button type="button" onClick={onProfile} className={`font-semibold text-accent hover:underline ${FOCUS}`}>
              Настроить профиль →
            </button>
          )}
        </div>
      </div>
      <StatusPill run={run} troubled={troubled} {...(elapsed !== undefined ? { elapsed } : {})} />
    </div>
  );
}
