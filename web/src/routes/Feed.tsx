// The live feed: the stored agent event log, newest first, filtered by kind
// and by site, with its counters and a line on what the agent does now. It
// writes nothing; the status poll only picks the empty state.
import { useEffect, useMemo, useState } from "react";
import { useReducedMotion } from "motion/react";
import { EventIcon } from "../components/feed/EventIcon";
import { FadingRows } from "../components/feed/FadingRows";
import { FeedEmpty } from "../components/feed/FeedEmpty";
import { getAgentStatus } from "../lib/bridge";
import {
  describe,
  describeNow,
  feedCounters,
  feedSites,
  filterEntries,
  KIND_LABELS,
  timeOfDay,
  toLogEntries,
  type KindFilter,
  type LogEntry,
  type SourceFilter,
} from "../lib/feed";
import { onPageEventAtMost } from "../lib/page_events";
import { everyWhileSeen } from "../lib/page_visible";
import { loadAgentLog } from "../lib/sync";

export const STATUS_POLL_MS = 5000;
/** A redraw of the rows costs more than a frame: under a flood of events the feed follows at this pace. */
const FOLLOW_MS = 200;

const readLog = () => toLogEntries(loadAgentLog());

function Counter({ label, value, color, glow }: { label: string; value: number; color: string; glow?: boolean }) {
  return (
    <div className="rounded-xl border border-card-border bg-card-bg px-4 py-3">
      <p className="text-[11px] font-semibold tracking-wider text-ink-muted uppercase">{label}</p>
      <p
        className="mt-1 text-2xl font-extrabold tabular-nums"
        style={{ color, ...(glow ? { textShadow: `0 0 18px ${color}` } : {}) }}
      >
        {value}
      </p>
    </div>
  );
}

function Chip({ active, onClick, children }: { active: boolean; onClick: () => void; children: string }) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={`rounded-full px-3 py-1 text-xs font-semibold whitespace-nowrap focus-visible:ring-2 focus-visible:ring-accent focus-visible:outline-none ${
        active
          ? "bg-gradient-to-r from-accent to-accent-cool text-black"
          : "bg-overlay/5 text-ink-dim hover:bg-overlay/10"
      }`}
    >
      {children}
    </button>
  );
}

// Rows out of sight skip layout and paint until scrolled to.
const ROW_CLASS =
  "flex items-start gap-3 rounded-xl border border-card-border bg-card-bg px-3 py-2.5 [content-visibility:auto] [contain-intrinsic-size:auto_62px]";

function Row({ row }: { row: LogEntry }) {
  return (
    <>
      <EventIcon type={row.event.type} />
      <div className="min-w-0 flex-1">
        <div className="flex items-baseline justify-between gap-3">
          <span className="text-[10px] font-bold tracking-wider text-ink-muted uppercase">
            {typeof row.event.type === "string" ? row.event.type : ""}
          </span>
          <time className="shrink-0 text-[11px] text-ink-faint tabular-nums">{timeOfDay(row.at)}</time>
        </div>
        <p className="mt-0.5 text-sm break-words text-ink">{describe(row.event)}</p>
        {/* An agent that ended: its own last lines, as it wrote them. */}
        {typeof row.event.log === "string" && row.event.log !== "" && (
          <pre className="mt-1 overflow-x-auto font-mono text-[11px] leading-relaxed whitespace-pre-wrap break-words text-ink-muted">
            {row.event.log}
          </pre>
        )}
      </div>
    </>
  );
}

export default function Feed() {
  // With reduced motion asked for, rows come and go without fading.
  const reducedMotion = useReducedMotion() === true;
  const [log, setLog] = useState(readLog);
  const [kind, setKind] = useState<KindFilter>("all");
  const [site, setSite] = useState<SourceFilter>("all");
  const [running, setRunning] = useState(false);

  useEffect(() => onPageEventAtMost("tq:agent-log-updated", FOLLOW_MS, () => setLog(readLog())), []);

  useEffect(() => {
    let open = true;
    const ask = () => {
      getAgentStatus().then(
        (status) => {
          if (open) setRunning(status?.state === "running");
        },
        () => {
          /* a failing call leaves the flag as it was */
        },
      );
    };
    ask();
    // Not while the window is minimised; asked again as soon as it is seen.
    const stop = everyWhileSeen(ask, STATUS_POLL_MS, { onShow: true });
    return () => {
      open = false;
      stop();
    };
  }, []);

  const sites = useMemo(() => feedSites(log), [log]);
  const counters = useMemo(() => feedCounters(log), [log]);
  const rows = useMemo(() => filterEntries(log, kind, site), [log, kind, site]);
  const newest = log[0];
  const now = newest ? describeNow(newest.event) : undefined;

  return (
    <div className="flex h-full flex-col px-8 pt-6">
      <div className="shrink-0">
        <p className="text-xs font-semibold tracking-wider text-accent uppercase">Лента</p>
        <h1 className="mt-1 text-2xl font-extrabold tracking-tight text-ink">Поток событий.</h1>

        <div className="mt-5 grid grid-cols-3 gap-3">
          <Counter label="Найдено" value={counters.matches} color="var(--accent)" />
          <Counter label="Письма" value={counters.letters} color="#fbbf24" />
          <Counter label="Отправлено" value={counters.sends} color="var(--accent-cool)" glow />
        </div>

        {now !== undefined && (
          <p data-testid="feed-now" className="mt-4 flex items-center gap-2 text-sm text-ink-dim">
            {/* The dot pulses only while the agent runs: beside a run that ended it would say it goes on. */}
            <span data-testid="feed-now-dot" className="relative flex h-2 w-2 shrink-0" aria-hidden="true">
              {running && (
                <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-accent opacity-60" />
              )}
              <span className={`relative inline-flex h-2 w-2 rounded-full ${running ? "bg-accent" : "bg-ink-muted"}`} />
            </span>
            <span className="truncate">{now}</span>
          </p>
        )}

        <div className="mt-4 flex flex-wrap items-center gap-1.5" role="group" aria-label="Тип">
          <span className="mr-1 text-xs font-semibold text-ink-muted">Тип:</span>
          {KIND_LABELS.map(([value, label]) => (
            <Chip key={value} active={kind === value} onClick={() => setKind(value)}>
              {label}
            </Chip>
          ))}
        </div>
        {sites.length > 0 && (
          <div className="mt-2 flex flex-wrap items-center gap-1.5" role="group" aria-label="Площадка">
            <span className="mr-1 text-xs font-semibold text-ink-muted">Площадка:</span>
            <Chip active={site === "all"} onClick={() => setSite("all")}>
              Все
            </Chip>
            {sites.map((s) => (
              <Chip key={s} active={site === s} onClick={() => setSite(s)}>
                {s}
              </Chip>
            ))}
          </div>
        )}
      </div>

      <div className="mt-4 min-h-0 flex-1 overflow-y-auto pb-6">
        {rows.length === 0 ? (
          <FeedEmpty hasEntries={log.length > 0} running={running} />
        ) : (
          <ul className="space-y-1.5" aria-label="События">
            <FadingRows items={rows} still={reducedMotion} className={ROW_CLASS} render={(row) => <Row row={row} />} />
          </ul>
        )}
      </div>
    </div>
  );
}
