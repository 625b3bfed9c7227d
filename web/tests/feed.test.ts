import { describe as group, expect, it } from "vitest";
import {
  describe,
  describeNow,
  feedCounters,
  feedSites,
  filterEntries,
  kindLook,
  percentOf,
  toLogEntries,
  type KindFilter,
  type LogEntry,
  timeOfDay,
} from "../src/lib/feed";
import type { AgentEvent } from "../src/lib/types";

let n = 0;
const entry = (event: AgentEvent): LogEntry => ({ id: String(n++), at: new Date("2026-03-01T10:00:00Z"), event });

// Newest first, as stored.
const LOG = [
  entry({ type: "match", vacancy: "iOS · Ozon", company: "Ozon", salary: "300k", match: 0.8 }),
  entry({ type: "scan", source: "hh.ru", found: 12 }),
  entry({ type: "letter", vacancy: "iOS", words: 180, latencyMs: 950 }),
  entry({ type: "scan", source: "Хабр Карьера", found: 3 }),
  entry({ type: "send", vacancy: "iOS", at: "2026-03-01T10:00:00Z" }),
  entry({ type: "scan", source: "hh.ru", found: 7 }),
  entry({ type: "wait", nextRunAt: "2026-03-01T10:04:00Z" }),
  entry({ type: "match", vacancy: "Android", company: "VK", salary: "", match: 0.9 }),
];

group("feed filters", () => {
  it("lists the scanned sites once each, newest first", () => {
    expect(feedSites(LOG)).toEqual(["hh.ru", "Хабр Карьера"]);
  });

  it.each<[KindFilter, string, number[]]>([
    ["all", "all", [0, 1, 2, 3, 4, 5, 6, 7]],
    ["all", "hh.ru", [0, 1, 2, 4, 5, 6, 7]],
    ["match", "hh.ru", [0, 7]],
    ["all", "Хабр Карьера", [0, 2, 3, 4, 6, 7]],
    ["all", "gone.example", [0, 2, 4, 6, 7]],
    ["error", "all", []],
  ])("kind %s with site %s shows rows %j", (kind, site, rows) => {
    expect(filterEntries(LOG, kind, site).map((e) => LOG.indexOf(e))).toEqual(rows);
  });

  it("counts over the whole log, not the filtered rows", () => {
    expect(feedCounters(LOG)).toEqual({ matches: 2, letters: 1, sends: 1 });
  });

  it("reads damaged log entries as absent rows", () => {
    const rows = toLogEntries([null, 5, { id: "a" }, { id: "b", at: "2026-03-01T10:00:00Z", event: { type: "info" } }]);
    expect(rows.map((r) => r.id)).toEqual(["b"]);
    expect(rows[0]!.at.toISOString()).toBe("2026-03-01T10:00:00.000Z");
  });
});

group("feed texts", () => {
  // The system's time zone is the test runner's; times below are built from local clock values.
  const local = (h: number, m: number) => new Date(2026, 2, 1, h, m, 5).toISOString();

  it.each<[AgentEvent, string, string | undefined]>([
    [
      { type: "scan", source: "hh.ru", found: 1200 },
      "hh.ru — 1200 вакансий в выдаче",
      "Сканируем hh.ru (1200 в выдаче)",
    ],
    [{ type: "score", vacancy: "iOS", match: 0.285 }, "iOS · 29%", "iOS · 29%"],
    [
      { type: "match", vacancy: "iOS", company: "Ozon", salary: "300 000 ₽", match: 0.875 },
      "iOS · Ozon · 300 000 ₽ · совпадение 88%",
      "Найдена вакансия: iOS",
    ],
    [{ type: "skip", vacancy: "PHP", reason: "не тот стек", match: 0.5 }, "PHP — не тот стек", "Пропускаем: PHP"],
    [
      { type: "letter", vacancy: "iOS", words: 201, latencyMs: 1250 },
      "iOS · 201 слов · 1.3с",
      "Пишем сопроводительное для iOS",
    ],
    [{ type: "send", vacancy: "iOS", dryRun: true }, "iOS (dry-run)", "Отправлено: iOS"],
    [{ type: "send", vacancy: "iOS", dryRun: false }, "iOS", "Отправлено: iOS"],
    [{ type: "wait", nextRunAt: local(14, 7) }, "Следующий цикл в 14:07:05", undefined],
    [{ type: "wait", nextRunAt: local(9, 30), reason: "лимит" }, "Следующий цикл в 09:30:05 — лимит", undefined],
    [
      { type: "invite", vacancy: "iOS", company: "Ozon", at: local(15, 0) },
      "iOS · Ozon · 01.03.2026, 15:00:05",
      "iOS · Ozon · 01.03.2026, 15:00:05",
    ],
    [{ type: "auth_required", platform: "hh" }, "Нужна авторизация на hh", "Нужна авторизация на hh"],
    [{ type: "auth_open", platform: "hh" }, "Открываем hh", "Открываем hh"],
    [{ type: "auth_ok", platform: "hh" }, "hh авторизовано", "Авторизация OK: hh"],
    [{ type: "info", message: "Старт" }, "Старт", "Старт"],
    [{ type: "error", message: "Сбой" }, "Сбой", "Сбой"],
    [{ type: "mystery", message: "?" }, "", ""],
  ])("%j", (event, row, now) => {
    expect(describe(event)).toBe(row);
    expect(describeNow(event)).toBe(now);
  });

  it.each([
    [0.5, "50"],
    [0.005, "1"],
    [0.125, "13"],
    [1, "100"],
  ])("a match of %s is %s per cent", (match, text) => {
    expect(percentOf(match)).toBe(text);
  });

  it("gives unknown kinds the default icon", () => {
    expect(kindLook("mystery")).toEqual(kindLook("info"));
    expect(kindLook("toString").glyph).toBe("mark");
    expect(kindLook("send").color).toBe("var(--accent-cool)");
  });
});

group("row times", () => {
  it.each(["2026-03-05T07:08:09Z", "2026-12-31T23:59:59Z", "not a time"])(
    "%s reads as the default ru-RU form",
    (text) => {
      const at = new Date(text);
      expect(timeOfDay(at)).toBe(at.toLocaleTimeString("ru-RU"));
    },
  );
});
