// Time zones are switched per case; each case builds its dates after the switch.
import { afterEach, describe, expect, it } from "vitest";
import type { Interview, InterviewStage } from "../src/lib/interviews";
import type { StatEvent } from "../src/lib/stats";
import {
  buildDailySeries,
  buildFunnel,
  buildSiteRows,
  chartLabelIndexes,
  chartPoints,
  computeStats,
  dayLabel,
  entriesInRange,
  periodCutoff,
  sourceBadge,
  sparkPoints,
  type Period,
} from "../src/lib/stats_figures";

const ZONE = process.env.TZ;
afterEach(() => {
  if (ZONE === undefined) delete process.env.TZ;
  else process.env.TZ = ZONE;
});

const at = (iso: string, kind: string, fields: Partial<StatEvent> = {}): StatEvent => ({ at: iso, kind, ...fields });

describe("period cut-off", () => {
  it.each<[string, string, Period, string]>([
    ["Asia/Vladivostok", "2026-03-08T09:30:00+10:00", 7, "2026-03-01T09:30:00+10:00"],
    ["Asia/Vladivostok", "2026-03-31T09:30:00+10:00", 30, "2026-03-01T09:30:00+10:00"],
    ["Asia/Vladivostok", "2026-03-01T09:30:00+10:00", 365, "2025-03-01T09:30:00+10:00"],
    // Same local time of day across the spring clock change (23 hours shorter day).
    ["Europe/Berlin", "2026-04-01T12:00:00+02:00", 7, "2026-03-25T12:00:00+01:00"],
  ])("in %s, %s minus %i days is %s", (zone, now, period, cutoff) => {
    process.env.TZ = zone;
    expect(periodCutoff(new Date(now), period).getTime()).toBe(Date.parse(cutoff));
  });

  it("keeps entries at or after the cut-off, none of a damaged shape", () => {
    const cutoff = new Date("2026-03-01T00:00:00Z");
    const history = [
      at("2026-02-28T23:59:59.999Z", "send"),
      at("2026-03-01T00:00:00.000Z", "send"),
      at("2027-01-01T00:00:00.000Z", "send"),
      null,
      { kind: "send" },
      at("not a time", "send"),
    ];
    expect(entriesInRange(history, cutoff).map((e) => e.at)).toEqual([
      "2026-03-01T00:00:00.000Z",
      "2027-01-01T00:00:00.000Z",
    ]);
  });
});

describe("daily series", () => {
  it("buckets by the local calendar day across a month end", () => {
    process.env.TZ = "Asia/Vladivostok";
    const now = new Date("2026-03-02T08:00:00+10:00");
    const entries = [
      at("2026-02-27T13:59:00Z", "send"), // 27 Feb 23:59 local
      at("2026-02-28T15:00:00Z", "send"), // 1 Mar 01:00 local
      at("2026-02-28T13:00:00Z", "send"), // 28 Feb 23:00 local
      at("2026-03-01T20:00:00Z", "send"), // 2 Mar 06:00 local
      at("2026-03-01T20:00:00Z", "match"),
      at("2026-02-20T00:00:00Z", "send"), // before the first bucket
    ];
    expect(buildDailySeries(entries, "send", 7, now)).toEqual([
      { day: "2026-02-24", count: 0 },
      { day: "2026-02-25", count: 0 },
      { day: "2026-02-26", count: 0 },
      { day: "2026-02-27", count: 1 },
      { day: "2026-02-28", count: 1 },
      { day: "2026-03-01", count: 1 },
      { day: "2026-03-02", count: 1 },
    ]);
  });

  it("has one bucket per day even over a clock change, in a zone behind UTC", () => {
    process.env.TZ = "America/New_York";
    const now = new Date("2026-03-09T00:30:00-04:00");
    const series = buildDailySeries([at("2026-03-08T04:30:00Z", "send")], "send", 7, now);
    expect(series.map((d) => d.day)).toEqual([
      "2026-03-03",
      "2026-03-04",
      "2026-03-05",
      "2026-03-06",
      "2026-03-07",
      "2026-03-08",
      "2026-03-09",
    ]);
    expect(series[4]!.count).toBe(1); // 7 Mar 23:30 local
  });

  it.each<[Period, number]>([
    [7, 7],
    [30, 30],
    [365, 60],
  ])("period %i gives %i points", (period, points) => {
    expect(buildDailySeries([], "send", period, new Date())).toHaveLength(points);
  });
});

const stages = (counts: Partial<Record<InterviewStage, number>>) => ({
  invited: 0,
  screen: 0,
  tech: 0,
  team: 0,
  wait_offer: 0,
  offer: 0,
  ...counts,
});

describe("funnel", () => {
  it.each([
    ["nothing", 0, 0, {}, [0, 0, 0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0]],
    ["matches without sends", 0, 5, { tech: 2 }, [0, 100, 0, 0, 40, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0]],
    ["more matches than sends", 4, 10, { offer: 1 }, [40, 100, 0, 0, 0, 0, 0, 10], [250, 0, 0, 0, 0, 0, 25]],
    ["a half rounds up", 8, 4, { invited: 1, screen: 3 }, [100, 50, 12.5, 37.5, 0, 0, 0, 0], [50, 13, 38, 0, 0, 0, 0]],
  ])("%s", (_, sends, matches, counts, widths, convs) => {
    const rows = buildFunnel(sends, matches, stages(counts));
    expect(rows.map((r) => r.label)).toEqual([
      "Отклики",
      "Матчи",
      "Приглашение",
      "Скрининг",
      "Тех собес",
      "Знакомство с командой",
      "Ожидание оффера",
      "Оффер",
    ]);
    expect(rows.map((r) => r.width)).toEqual(widths);
    expect(rows[0]!.conv).toBeUndefined();
    expect(rows.slice(1).map((r) => r.conv)).toEqual(convs);
  });
});

describe("site rows", () => {
  it("opens a row per site in the order first met and counts its sends and matches", () => {
    const rows = buildSiteRows([
      at("2026-03-01T00:00:00Z", "scan", { source: "hh.ru" }),
      at("2026-03-01T00:00:01Z", "scan", { source: "LinkedIn" }),
      at("2026-03-01T00:00:02Z", "send", { source: "hh.ru" }),
      at("2026-03-01T00:00:03Z", "send", { source: "hh.ru" }),
      at("2026-03-01T00:00:04Z", "send", { source: "hh.ru" }),
      at("2026-03-01T00:00:05Z", "match", { source: "hh.ru" }),
      at("2026-03-01T00:00:06Z", "match", { source: "hh.ru" }),
      at("2026-03-01T00:00:07Z", "scan", { source: "" }),
      at("2026-03-01T00:00:08Z", "match"),
    ]);
    expect(rows).toEqual([
      { source: "hh.ru", sends: 3, matches: 2, conv: 67 },
      { source: "LinkedIn", sends: 0, matches: 0, conv: 0 },
    ]);
  });

  it.each([
    ["hh.ru", "H", "#ef4444"],
    ["  linkedin", "L", "#0a66c2"],
    ["Хабр", "Х", "var(--accent)"],
    ["   ", "?", "var(--accent)"],
    ["superjob", "S", "#c084fc"],
  ])("%j has the badge %s", (source, letter, color) => {
    expect(sourceBadge(source)).toEqual({ letter, color });
  });
});

describe("figures", () => {
  const card = (stage: string): Interview =>
    ({ id: stage, vacancy: "v", company: "c", stage, createdAt: "2026-01-01T00:00:00Z" }) as Interview;

  it("counts the period's events and every card whatever its age; stray stages count nowhere", () => {
    const now = new Date("2026-03-10T12:00:00Z");
    const cutoff = periodCutoff(now, 7);
    const history = [
      at("2026-03-02T12:00:00Z", "send"),
      at("2026-03-03T13:00:00Z", "send"), // an eighth calendar day, still after the cut-off
      at("2026-03-09T10:00:00Z", "invite", { vacancy: "v", company: "c" }),
      at("2026-03-09T10:05:00Z", "invite", { vacancy: "v", company: "c" }),
      at("2026-03-10T10:00:00Z", "match"),
    ];
    const figures = computeStats(
      history,
      [card("offer"), card("offer"), card("tech"), card("archived")],
      7,
      cutoff,
      now,
    );
    expect([figures.sends, figures.matches, figures.interviews, figures.offers]).toEqual([1, 1, 2, 2]);
    expect(figures.stageCounts).toEqual(stages({ offer: 2, tech: 1 }));
    expect(figures.anyData).toBe(true);
    expect(computeStats([], [], 30, cutoff, now).anyData).toBe(false);
  });
});

describe("drawing", () => {
  it.each([
    [[], []],
    [[3], [[0, 4]]],
    [
      [0, 2, 1],
      [
        [0, 52],
        [120, 4],
        [240, 28],
      ],
    ],
  ])("the curve of %j", (values, points) => {
    expect(sparkPoints(values)).toEqual(points);
  });

  it("spreads the chart over its box and labels first, middle and last", () => {
    expect(chartPoints([0, 4])).toEqual([
      [28, 172],
      [772, 28],
    ]);
    expect(chartPoints([0])).toEqual([[28, 172]]);
    expect(chartLabelIndexes(7)).toEqual([0, 3, 6]);
    expect(chartLabelIndexes(60)).toEqual([0, 30, 59]);
    expect(dayLabel("2026-03-07")).toBe("07 мар.");
  });
});
