// The per-site rows: a lettered badge, the counts and a conversion ring.
import { sourceBadge, type SiteRow } from "../../lib/stats_figures";

export function SourceIcon({ source }: { source: string }) {
  const { letter, color } = sourceBadge(source);
  return (
    <span
      className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full text-[11px] font-extrabold"
      style={{ color, background: `color-mix(in srgb, ${color} 14%, transparent)` }}
    >
      [{letter}]
    </span>
  );
}

export function ConversionArc({ percent }: { percent: number }) {
  const r = 14;
  const length = 2 * Math.PI * r;
  const filled = (Math.min(100, Math.max(0, percent)) / 100) * length;
  return (
    <span className="flex items-center gap-2">
      <svg width="36" height="36" viewBox="0 0 36 36" aria-hidden="true" className="-rotate-90">
        <circle cx="18" cy="18" r={r} fill="none" stroke="var(--line-strong)" strokeWidth="3" />
        <circle
          cx="18"
          cy="18"
          r={r}
          fill="none"
          stroke="var(--accent)"
          strokeWidth="3"
          strokeLinecap="round"
          strokeDasharray={`${filled} ${length}`}
          data-testid="arc"
        />
      </svg>
      <span className="w-10 text-right text-xs font-bold text-ink tabular-nums">{percent}%</span>
    </span>
  );
}

export function SiteRows({ rows }: { rows: readonly SiteRow[] }) {
  if (rows.length === 0) return <p className="text-sm text-ink-muted">Площадки появятся после первых сканов.</p>;
  return (
    <ul className="divide-y divide-line">
      {rows.map((row) => (
        <li key={row.source} data-testid="site-row" className="flex items-center gap-3 py-2.5">
          <SourceIcon source={row.source} />
          <span className="min-w-0 flex-1 truncate text-sm font-semibold text-ink">{row.source}</span>
          <span className="text-xs text-ink-dim tabular-nums">{row.matches} матчей</span>
          <span className="w-24 text-xs text-ink-dim tabular-nums">{row.sends} откликов</span>
          <ConversionArc percent={row.conv} />
        </li>
      ))}
    </ul>
  );
}
