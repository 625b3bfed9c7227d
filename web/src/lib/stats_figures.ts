// The statistics screen's figures, worked out from the history and the
// interview cards: the period's cut-off, the daily series, the funnel, the
// per-site rows and the points of the small curves and of the line chart.
// Pure functions of their arguments; "now" is always passed in.

import { STAGES, STAGE_LABEL, type Interview, type InterviewStage } from "./interviews";
import { ruFormatter } from "./ru_format";
import type { StatEvent } from "./stats";
import { localDate } from "./sync";
import { isRecord } from "./types";

export type Period = 7 | 30 | 365;

export const PERIOD_LABEL: ReadonlyArray<readonly [Period, string]> = [
  [7, "7 дней"],
  [30, "30 дней"],
  [365, "Всё время"],
];

/** The chart shows at most this many days, whatever the period counts. */
export const SERIES_DAYS_MAX = 60;

/** Now moved back by the period's calendar days, at the same local time of day. */
export function periodCutoff(now: Date, period: Period): Date {
  const cutoff = new Date(now);
  cutoff.setDate(cutoff.getDate() - period);
  return cutoff;
}

export function dayKey(at: Date): string {
  return localDate(at.getTime());
}

// An entry's time and local day, worked out once per entry: the history's entries are kept
// between reads and never changed, and 5000 date parses cost more than a frame in WebKit.
const times = new WeakMap<StatEvent, number>();
const days = new WeakMap<StatEvent, string>();

function timeOf(entry: StatEvent): number {
  let time = times.get(entry);
  if (time === undefined) {
    time = typeof entry.at === "string" ? Date.parse(entry.at) : NaN;
    times.set(entry, time);
  }
  return time;
}

function dayOf(entry: StatEvent): string {
  let day = days.get(entry);
  if (day === undefined) {
    day = dayKey(new Date(timeOf(entry)));
    days.set(entry, day);
  }
  return day;
}

/** Entries at or after the cut-off, with no upper bound; damaged entries are left out. */
export function entriesInRange(history: readonly unknown[], cutoff: Date): StatEvent[] {
  const from = cutoff.getTime();
  return history.filter((e): e is StatEvent => isRecord(e) && timeOf(e as unknown as StatEvent) >= from);
}

export interface DayCount {
  day: string;
  count: number;
}

/** One bucket per local calendar day, oldest first, ending today. */
export function buildDailySeries(inRange: readonly StatEvent[], kind: string, period: Period, now: Date): DayCount[] {
  const span = Math.min(period, SERIES_DAYS_MAX);
  const series: DayCount[] = [];
  const index = new Map<string, number>();
  for (let back = span - 1; back >= 0; back--) {
    // Noon, so a daylight-saving change never moves the date.
    const day = dayKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() - back, 12));
    index.set(day, series.length);
    series.push({ day, count: 0 });
  }
  for (const entry of inRange) {
    if (entry.kind !== kind) continue;
    const slot = index.get(dayOf(entry));
    if (slot !== undefined) series[slot]!.count++;
  }
  return series;
}

/** Whole per cents, halves going up, without float noise deciding a tie. */
export function roundPercent(part: number, whole: number): number {
  if (whole <= 0) return 0;
  return Math.round(Number(((part / whole) * 100).toFixed(9)));
}

export interface FunnelRow {
  label: string;
  value: number;
  color: string;
  /** Bar width, per cent of the largest row. */
  width: number;
  /** Per cent of the first row; none for the first row itself. */
  conv?: number;
}

const FUNNEL_COLORS = ["var(--accent)", "#67e8f9", "#a3e635", "#fbbf24", "#fb923c", "#c084fc", "#e879f9", "#f472b6"];

export function buildFunnel(sends: number, matches: number, stageCounts: Record<InterviewStage, number>): FunnelRow[] {
  const rows = [
    { label: "Отклики", value: sends },
    { label: "Матчи", value: matches },
    ...STAGES.map((stage) => ({ label: STAGE_LABEL[stage], value: stageCounts[stage] })),
  ];
  const max = Math.max(1, ...rows.map((r) => r.value));
  const top = sends;
  return rows.map((row, i) => ({
    ...row,
    color: FUNNEL_COLORS[i]!,
    width: (row.value / max) * 100,
    ...(i > 0 ? { conv: roundPercent(row.value, top) } : {}),
  }));
}

export interface SiteRow {
  source: string;
  sends: number;
  matches: number;
  conv: number;
}

/** A row per site text in the order first met (oldest first), counting its sends and matches. */
export function buildSiteRows(inRange: readonly StatEvent[]): SiteRow[] {
  const rows = new Map<string, SiteRow>();
  for (const entry of inRange) {
    if (typeof entry.source !== "string" || entry.source === "") continue;
    let row = rows.get(entry.source);
    if (!row) {
      row = { source: entry.source, sends: 0, matches: 0, conv: 0 };
      rows.set(entry.source, row);
    }
    if (entry.kind === "send") row.sends++;
    else if (entry.kind === "match") row.matches++;
  }
  return [...rows.values()].map((row) => ({ ...row, conv: roundPercent(row.matches, row.sends) }));
}

const BADGE_COLOR: Record<string, string> = {
  H: "#ef4444",
  L: "#0a66c2",
  X: "#67e8f9",
  G: "#fbbf24",
  S: "#c084fc",
};

export function sourceBadge(source: string): { letter: string; color: string } {
  const first = Array.from(source.trim())[0];
  const letter = first === undefined ? "?" : first.toUpperCase();
  return { letter, color: Object.hasOwn(BADGE_COLOR, letter) ? BADGE_COLOR[letter]! : "var(--accent)" };
}

export interface StatsFigures {
  sends: number;
  matches: number;
  interviews: number;
  offers: number;
  stageCounts: Record<InterviewStage, number>;
  series: { send: DayCount[]; match: DayCount[]; invite: DayCount[] };
  funnel: FunnelRow[];
  sites: SiteRow[];
  anyData: boolean;
}

export function computeStats(
  history: readonly unknown[],
  cards: readonly Interview[],
  period: Period,
  cutoff: Date,
  now: Date,
): StatsFigures {
  const inRange = entriesInRange(history, cutoff);
  let sends = 0;
  let matches = 0;
  let interviews = 0;
  for (const entry of inRange) {
    if (entry.kind === "send") sends++;
    else if (entry.kind === "match") matches++;
    else if (entry.kind === "invite") interviews++;
  }
  const stageCounts = Object.fromEntries(STAGES.map((s) => [s, 0])) as Record<InterviewStage, number>;
  for (const card of cards) {
    if (Object.hasOwn(stageCounts, card.stage)) stageCounts[card.stage]++;
  }
  const offers = stageCounts.offer;
  return {
    sends,
    matches,
    interviews,
    offers,
    stageCounts,
    series: {
      send: buildDailySeries(inRange, "send", period, now),
      match: buildDailySeries(inRange, "match", period, now),
      invite: buildDailySeries(inRange, "invite", period, now),
    },
    funnel: buildFunnel(sends, matches, stageCounts),
    sites: buildSiteRows(inRange),
    anyData: sends + matches + interviews + offers > 0,
  };
}

export type Point = readonly [x: number, y: number];

/** The figure card's curve: 240 × 56, values from y = 52 up to y = 4. */
export function sparkPoints(values: readonly number[]): Point[] {
  const step = 240 / Math.max(1, values.length - 1);
  const top = Math.max(1, ...values);
  return values.map((v, i) => [i * step, 52 - (48 * v) / top]);
}

export const CHART = { width: 800, height: 200, margin: 28 } as const;

/** The line chart's points, inside an 800 × 200 box with a margin of 28. */
export function chartPoints(values: readonly number[]): Point[] {
  const { width, height, margin } = CHART;
  const step = (width - 2 * margin) / Math.max(1, values.length - 1);
  const top = Math.max(1, ...values);
  return values.map((v, i) => [margin + i * step, margin + (height - 2 * margin) * (1 - v / top)]);
}

/** The three days labelled under the chart: first, middle (n div 2) and last. */
export function chartLabelIndexes(n: number): number[] {
  if (n === 0) return [];
  return [0, Math.floor(n / 2), n - 1];
}

const DAY_LABEL = ruFormatter({ day: "2-digit", month: "short" });

/** A bucket's day as two-digit day and abbreviated month, e.g. "07 мар.". */
export function dayLabel(day: string): string {
  const [y, m, d] = day.split("-").map(Number);
  return DAY_LABEL(new Date(y!, m! - 1, d!, 12));
}
