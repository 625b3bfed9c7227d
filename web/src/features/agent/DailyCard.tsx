// Today's responses against the daily limit, as a figure and a bar that
// moves once something was sent, with the last event in words under it.
import { m } from "motion/react";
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
        <m.div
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
  );
}
