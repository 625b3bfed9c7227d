// The funnel from applications to offers: eight rows with a bar each.
import { ruNumber } from "../../lib/ru_format";
import type { FunnelRow } from "../../lib/stats_figures";

export function Funnel({ rows }: { rows: readonly FunnelRow[] }) {
  return (
    <ol className="space-y-2">
      {rows.map((row) => (
        <li
          key={row.label}
          data-testid="funnel-row"
          className="rounded-lg border-l-2 bg-overlay/[0.03] px-3 py-2"
          style={{ borderLeftColor: row.color }}
        >
          <div className="flex items-baseline justify-between gap-2 text-xs">
            <span className="truncate font-semibold text-ink-dim">{row.label}</span>
            <span className="font-bold text-ink tabular-nums">{ruNumber(row.value)}</span>
          </div>
          <div className="mt-1.5 h-1.5 overflow-hidden rounded-full bg-overlay/5">
            <div
              data-testid="funnel-bar"
              className="h-full rounded-full"
              style={{ width: `${row.width}%`, background: row.color }}
            />
          </div>
          {row.conv !== undefined && <p className="mt-1 text-[10px] text-ink-muted">{row.conv}% от верха</p>}
        </li>
      ))}
    </ol>
  );
}
