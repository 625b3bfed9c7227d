// Today's responses against the daily limit, as a figure and a bar that
// moves once something was sent, with the last event in words under it. The
// moving fill slides a gradient by its transform (index.css), not by its
// background position, which would repaint the bar in every frame.
import { DAILY_LIMIT, dailyBarWidth } from "../../lib/agent_screen";
import { Card } from "./parts";

export function DailyCard({ sentToday, lastLine }: { sentToday: number; lastLine: string }) {
  return (
    <Card title="Лимит на сегодня">
      <div className="flex items-baseline gap-2">
        <span data-testid="sent-today" className="text-4xl font-extrabold text-ink tabular-nums">
          {sentToday}
        </span>
        <span className="text-sm font-semibold text-ink-muted">/ {DAILY_LIMIT}</span>
      </div>
      <div className="mt-3 h-2 overflow-hidden rounded-full bg-overlay/5">
        <div
          data-testid="daily-bar"
          style={{ width: `${dailyBarWidth(sentToday)}%` }}
          className={`relative h-full overflow-hidden rounded-full ${sentToday > 0 ? "" : "bg-ink-faint"}`}
        >
          {sentToday > 0 && (
            <div className="bar-flow absolute inset-y-0 left-0 bg-[linear-gradient(90deg,var(--accent),var(--accent-cool),var(--accent))]" />
          )}
        </div>
      </div>
      {lastLine !== "" && (
        <p data-testid="last-event" className="mt-3 truncate text-xs text-ink-dim" title={lastLine}>
          {lastLine}
        </p>
      )}
    </Card>
  );
}
