// The statistics screen: figures, daily curves, the applications chart, the
// funnel and the per-site rows over a chosen period. It follows no in-page
// event; it re-reads the history every few seconds and recomputes only when
// the history it shows, or the period, changes.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { Funnel } from "../components/stats/Funnel";
import { GlobalEmpty } from "../components/stats/GlobalEmpty";
import { KpiCard } from "../components/stats/KpiCard";
import { LineChart } from "../components/stats/LineChart";
import { SiteRows } from "../components/stats/SiteRows";
import { loadInterviews } from "../lib/interviews";
import { everyWhileSeen } from "../lib/page_visible";
import { loadStatEvents, type StatEvent } from "../lib/stats";
import { computeStats, PERIOD_LABEL, periodCutoff, type Period } from "../lib/stats_figures";

export const HISTORY_REFRESH_MS = 5000;

function Section({ title, children, className = "" }: { title: string; children: ReactNode; className?: string }) {
  return (
    <section className={`rounded-2xl border border-card-border bg-card-bg p-5 ${className}`}>
      <h2 className="mb-4 text-sm font-bold text-ink">{title}</h2>
      {children}
    </section>
  );
}

export default function Stats() {
  const navigate = useNavigate();
  const [period, setPeriod] = useState<Period>(30);
  const [cutoff, setCutoff] = useState(() => periodCutoff(new Date(), 30));
  const [history, setHistory] = useState<StatEvent[]>(loadStatEvents);
  // The history shown and, once a refresh has needed it, its text: a refresh
  // that finds nothing new then costs one read and one comparison.
  const shown = useRef<{ history: StatEvent[]; text?: string }>({ history });

  useEffect(() => {
    // Not while the window is minimised: nothing is seen to change then.
    return everyWhileSeen(
      () => {
        const fresh = loadStatEvents();
        const text = JSON.stringify(fresh);
        shown.current.text ??= JSON.stringify(shown.current.history);
        if (text === shown.current.text) return;
        shown.current = { history: fresh, text };
        setHistory(fresh);
      },
      HISTORY_REFRESH_MS,
      { onShow: true },
    );
  }, []);

  const choose = (next: Period) => {
    setPeriod(next);
    setCutoff(periodCutoff(new Date(), next));
  };

  // The cards are read anew at each recomputation; the buckets end on today.
  const figures = useMemo(
    () => computeStats(history, loadInterviews(), period, cutoff, new Date()),
    [history, period, cutoff],
  );
  const sendValues = figures.series.send.map((d) => d.count);

  return (
    <div className="h-full overflow-y-auto px-8 pt-6 pb-10">
      <div className="mx-auto max-w-[1480px]">
        <div className="flex flex-wrap items-end justify-between gap-4">
          <div>
            <p className="text-xs font-semibold tracking-wider text-accent uppercase">Статистика</p>
            <h1 className="mt-1 text-2xl font-extrabold tracking-tight text-ink">Аналитика.</h1>
            <p className="mt-1 text-sm text-ink-muted">Сколько откликов превращается в собеседования и офферы.</p>
          </div>
          <div className="flex gap-1 rounded-xl bg-overlay/5 p-1" role="group" aria-label="Период">
            {PERIOD_LABEL.map(([value, label]) => (
              <button
                key={value}
                type="button"
                aria-pressed={period === value}
                onClick={() => choose(value)}
                className={`rounded-lg px-3 py-1.5 text-xs font-semibold focus-visible:ring-2 focus-visible:ring-accent focus-visible:outline-none ${
                  period === value ? "bg-accent text-black" : "text-ink-dim hover:text-ink"
                }`}
              >
                {label}
              </button>
            ))}
          </div>
        </div>

        <div className="mt-6 grid grid-cols-4 gap-3">
          <KpiCard label="Откликов" value={figures.sends} color="var(--accent)" series={sendValues} />
          <KpiCard
            label="Матчей"
            value={figures.matches}
            color="#67e8f9"
            series={figures.series.match.map((d) => d.count)}
          />
          <KpiCard
            label="Собеседований"
            value={figures.interviews}
            color="#c084fc"
            series={figures.series.invite.map((d) => d.count)}
          />
          <KpiCard label="Офферов" value={figures.offers} color="var(--accent)" accentFigure />
        </div>

        <div className="mt-4 grid grid-cols-1 items-start gap-4 xl:grid-cols-3">
          <Section title="Отклики по дням" className="xl:col-span-2">
            {sendValues.every((v) => v === 0) ? (
              <div className="flex h-48 items-center justify-center rounded-xl border border-dashed border-card-border-strong text-sm text-ink-muted">
                Графики оживут, как только агент начнёт работу.
              </div>
            ) : (
              <LineChart series={figures.series.send} />
            )}
          </Section>
          <Section title="Воронка">
            <Funnel rows={figures.funnel} />
          </Section>
        </div>

        <Section title="По площадкам" className="mt-4">
          <SiteRows rows={figures.sites} />
        </Section>

        {!figures.anyData && figures.sites.length === 0 && <GlobalEmpty onStart={() => navigate("/agent")} />}
      </div>
    </div>
  );
}
