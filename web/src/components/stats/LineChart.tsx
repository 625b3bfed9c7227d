// The applications-per-day chart: an accent line with a fading fill, three
// guide lines, a dot and a tooltip for each day with applications, and a
// highlight that keeps travelling along the line. The highlight is a copy of
// the line seen through a narrow window that the compositor slides across the
// chart (index.css): animating the line itself repaints the whole chart, its
// glow included, in every frame.
import { useId, useState } from "react";
import { CHART, chartLabelIndexes, chartPoints, dayLabel, type DayCount } from "../../lib/stats_figures";

const { width: W, height: H, margin: M } = CHART;

export function LineChart({ series }: { series: readonly DayCount[] }) {
  const ids = useId();
  // Kept by day, not by index: a new period changes the number of points under the pointer.
  const [hoveredDay, setHoveredDay] = useState<string | undefined>(undefined);
  const points = chartPoints(series.map((d) => d.count));
  if (points.length === 0) return null;
  const line = points.map(([x, y], i) => `${i ? "L" : "M"}${x} ${y}`).join(" ");
  const area = `${line} L${points[points.length - 1]![0]} ${H - M} L${M} ${H - M} Z`;
  const plotH = H - 2 * M;
  const hovered = series.findIndex((d) => d.day === hoveredDay && d.count > 0);
  const tip = hovered < 0 ? undefined : { point: points[hovered]!, day: series[hovered]! };

  return (
    <div className="relative">
      <div className="relative">
        <svg
          viewBox={`0 0 ${W} ${H}`}
          className="block h-auto w-full overflow-visible"
          role="img"
          aria-label="Отклики по дням"
        >
          <defs>
            <linearGradient id={`${ids}fill`} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor="var(--accent)" stopOpacity={0.28} />
              <stop offset="100%" stopColor="var(--accent)" stopOpacity={0} />
            </linearGradient>
            <filter id={`${ids}glow`} x="-10%" y="-50%" width="120%" height="200%">
              <feGaussianBlur stdDeviation="4" result="blur" />
              <feMerge>
                <feMergeNode in="blur" />
                <feMergeNode in="SourceGraphic" />
              </feMerge>
            </filter>
          </defs>
          {[0.25, 0.5, 0.75].map((f) => (
            <line
              key={f}
              x1={M}
              x2={W - M}
              y1={M + plotH * f}
              y2={M + plotH * f}
              stroke="var(--line-strong)"
              strokeDasharray="4 6"
            />
          ))}
          <path d={area} fill={`url(#${ids}fill)`} />
          <path
            d={line}
            fill="none"
            stroke="var(--accent)"
            strokeWidth={2.5}
            strokeLinejoin="round"
            filter={`url(#${ids}glow)`}
          />
          {points.map(([x, y], i) =>
            series[i]!.count > 0 ? (
              <g
                key={series[i]!.day}
                onMouseEnter={() => setHoveredDay(series[i]!.day)}
                onMouseLeave={() => setHoveredDay(undefined)}
              >
                <circle cx={x} cy={y} r={12} fill="transparent" data-testid="chart-day" />
                <circle
                  cx={x}
                  cy={y}
                  r={hovered === i ? 6 : 3.5}
                  fill="var(--accent)"
                  stroke="var(--bg-0)"
                  strokeWidth={1.5}
                />
              </g>
            ) : null,
          )}
        </svg>
        <div aria-hidden className="glint-window pointer-events-none absolute inset-y-0 left-0 overflow-hidden">
          <svg viewBox={`0 0 ${W} ${H}`} className="glint-line block h-full overflow-visible">
            <path d={line} fill="none" stroke="white" strokeOpacity={0.8} strokeWidth={2} strokeLinecap="round" />
          </svg>
        </div>
      </div>
      {tip && (
        <div
          role="tooltip"
          className="pointer-events-none absolute -translate-x-1/2 -translate-y-full rounded-lg border border-card-border-strong bg-bg-2 px-2.5 py-1.5 text-xs whitespace-nowrap text-ink shadow-lg"
          style={{ left: `${(tip.point[0] / W) * 100}%`, top: `calc(${(tip.point[1] / H) * 100}% - 10px)` }}
        >
          <span className="font-bold">{tip.day.count} откликов</span>
          <span className="ml-1.5 text-ink-muted">{dayLabel(tip.day.day)}</span>
        </div>
      )}
      <div className="relative mt-1 h-4 text-[11px] text-ink-muted">
        {chartLabelIndexes(points.length).map((i, n) => (
          <span
            key={n}
            className="absolute -translate-x-1/2 whitespace-nowrap"
            style={{ left: `${(points[i]![0] / W) * 100}%` }}
          >
            {dayLabel(series[i]!.day)}
          </span>
        ))}
      </div>
    </div>
  );
}
