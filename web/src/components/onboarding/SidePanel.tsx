// A decorative preview of a working agent beside the wizard. It reads and
// writes nothing: a sample feed that grows every 1.7 s while the window is
// seen, and a counter. A new row rises into place and older rows fade by CSS
// (transform and opacity only), so between rows nothing runs.
import { useEffect, useState } from "react";
import { advanceFeed, initialFeed, type FeedEvent, type Tone } from "../../lib/onboarding";
import { everyWhileSeen } from "../../lib/page_visible";

const TONE: Record<Tone, { dot: string; text: string }> = {
  scan: { dot: "bg-accent-cyan", text: "text-ink-dim" },
  match: { dot: "bg-accent-violet", text: "text-ink" },
  writing: { dot: "bg-yellow-400", text: "text-ink-dim" },
  sent: { dot: "bg-accent", text: "text-accent" },
  invite: { dot: "bg-[#fdba74]", text: "text-amber-400" },
};

const TICK_MS = 1700;
const ROW_PX = 30;

export function SidePanel() {
  const [feed, setFeed] = useState<FeedEvent[]>(() => initialFeed(Date.now()));
  const [count, setCount] = useState(1247);

  useEffect(() => {
    return everyWhileSeen(() => {
      setFeed((rows) => advanceFeed(rows, Date.now()));
      if (Math.random() < 0.4) setCount((n) => n + 1);
    }, TICK_MS);
  }, []);

  return (
    <aside
      aria-hidden
      data-testid="side-panel"
      className="flex h-full flex-col justify-center gap-4 overflow-hidden border-l border-line bg-overlay/[0.02] px-10 py-8"
    >
      <span className="self-start rounded-full border border-card-border bg-card-bg px-3 py-1 text-[11px] font-semibold text-ink-muted">
        что произойдёт дальше
      </span>

      <div className="flex items-center gap-3 rounded-2xl border border-card-border bg-card-bg p-4">
        <span className="relative flex h-2.5 w-2.5">
          <span className="ring-pulse absolute inset-0 rounded-full bg-accent" />
          <span className="relative h-2.5 w-2.5 rounded-full bg-accent" />
        </span>
        <div className="min-w-0 flex-1">
          <div className="text-sm font-bold text-ink">Tolvo · агент</div>
          <div className="text-xs text-accent">Поиск активна</div>
        </div>
        <div className="text-right">
          <div className="text-[11px] text-ink-muted">Откликов сегодня</div>
          <div className="text-xl font-extrabold text-ink tabular-nums">{count.toLocaleString("ru-RU")}</div>
        </div>
      </div>

      <div className="rounded-2xl border border-card-border bg-card-bg p-4">
        <div className="mb-3 flex items-center justify-between">
          <span className="text-xs font-bold text-ink">Live · действия агента</span>
          <span className="text-[11px] font-semibold text-accent">realtime</span>
        </div>
        <div className="relative" style={{ height: ROW_PX * 7 }}>
          {feed.map((row, i) => {
            const age = feed.length - 1 - i;
            const tone = TONE[row.tone];
            return (
              <div
                key={row.id}
                data-testid="feed-row"
                className="feed-rise absolute right-0 left-0 flex h-[30px] items-center gap-2.5 text-xs transition-opacity duration-300"
                style={{ bottom: age * ROW_PX, opacity: Math.max(0.22, 1 - 0.13 * age) }}
              >
                <span className="w-10 shrink-0 text-ink-faint tabular-nums">{row.time}</span>
                <span className={`h-1.5 w-1.5 shrink-0 rounded-full ${tone.dot}`} />
                <span className={`truncate ${tone.text}`}>{row.text}</span>
              </div>
            );
          })}
        </div>
      </div>

      <figure className="rounded-2xl border border-card-border bg-card-bg p-4">
        <div className="flex items-center gap-3">
          <span className="rounded-full bg-gradient-to-br from-accent to-accent-violet p-[2px]">
            <span className="flex h-9 w-9 items-center justify-center rounded-full bg-bg-2 text-xs font-extrabold text-ink">
              АК
            </span>
          </span>
          <div>
            <div className="text-sm font-bold text-ink">Анна Ковалёва</div>
            <div className="text-xs text-ink-muted">Senior Android Engineer</div>
          </div>
        </div>
        <blockquote className="mt-3 text-xs text-ink-dim italic">
          «За две недели — девять собеседований. Я только выбирала, куда идти.»
        </blockquote>
      </figure>
    </aside>
  );
}
