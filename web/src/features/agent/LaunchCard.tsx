// Start in test or live mode, or, while an agent runs, pause it and follow
// it in the feed. The live switch says plainly that responses are sent.
import { useNavigate } from "react-router";
import { FOCUS } from "../../components/focus";
import { HH_RU_KEY } from "../../lib/config";
import { Card } from "./parts";
import { canStart, underWay, type RunState } from "./run_state";

export function LaunchCard(props: {
  run: RunState;
  ready: boolean;
  live: boolean;
  onStart: () => void;
  onPause: () => void;
  onFlipMode: () => void;
}) {
  const { run, ready, live } = props;
  const navigate = useNavigate();
  return (
    <Card title="Запуск">
      {underWay(run) ? (
        <div className="grid grid-cols-2 gap-2">
          <button
            type="button"
            onClick={props.onPause}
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
            onClick={props.onStart}
            disabled={!ready || !canStart(run)}
            className={`w-full rounded-xl bg-accent px-4 py-3 text-sm font-bold text-black hover:brightness-110 disabled:cursor-not-allowed disabled:opacity-40 ${FOCUS}`}
          >
            {run === "starting" ? "Стартуем…" : live ? "Запустить поиск боевой" : "Запустить (тестовый режим)"}
          </button>
          <button
            type="button"
            role="switch"
            aria-checked={live}
            onClick={props.onFlipMode}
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
  );
}
