// A figure card: label, large figure and the small curve of its daily series.
import { useId } from "react";
import { ruNumber } from "../../lib/ru_format";
import { sparkPoints, type Point } from "../../lib/stats_figures";

const path = (points: readonly Point[]) => points.map(([x, y], i) => `${i ? "L" : "M"}${x} ${y}`).join(" ");

/** The "Офферов" card has no series: a faint dashed zigzag of 14 points stands in. */
const PLACEHOLDER = Array.from({ length: 14 }, (_, i) => i % 2);

function Spark({ values, color }: { values: readonly number[] | undefined; color: string }) {
  const fillId = useId();
  const flat = values === undefined || values.every((v) => v === 0);
  const points = sparkPoints(values ?? PLACEHOLDER);
  const line = path(points);
  return (
    <svg
      viewBox="0 0 240 56"
      preserveAspectRatio="none"
      className="absolute inset-x-0 bottom-0 h-14 w-full"
      aria-hidden="true"
      data-flat={flat}
    >
      {flat ? (
        <path
          d={line}
          fill="none"
          stroke={color}
          strokeOpacity={0.35}
          strokeWidth={1.5}
          strokeDasharray="4 4"
          vectorEffect="non-scaling-stroke"
        />
      ) : (
        <>
          <defs>
            <linearGradient id={fillId} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={color} stopOpacity={0.3} />
              <stop offset="100%" stopColor={color} stopOpacity={0} />
            </linearGradient>
          </defs>
          <path d={`${line} L240 56 L0 56 Z`} fill={`url(#${fillId})`} stroke="none" />
          <path d={line} fill="none" stroke={color} strokeWidth={2} vectorEffect="non-scaling-stroke" />
        </>
      )}
    </svg>
  );
}

export function KpiCard(props: {
  label: string;
  value: number;
  color: string;
  series?: readonly number[];
  accentFigure?: boolean;
}) {
  return (
    <div className="relative h-32 overflow-hidden rounded-xl border border-card-border bg-card-bg px-4 pt-3">
      <p className="text-[11px] font-semibold tracking-wider text-ink-muted uppercase">{props.label}</p>
      <p
        className="mt-1 text-3xl font-extrabold tabular-nums"
        style={props.accentFigure ? { color: props.color } : undefined}
        data-testid={`kpi-${props.label}`}
      >
        {ruNumber(props.value)}
      </p>
      <Spark values={props.series} color={props.color} />
    </div>
  );
}
