// The agent screen's plain rules: the last event in words, elapsed time,
// the daily bar, stale sign-in requests, the profile dialog's record, the
// add-site rule and the stored live mode.
import { describe, expect, it } from "vitest";
import {
  agentTrouble,
  engineOutage,
  startFailureText,
  dailyBarWidth,
  formatElapsedNumeric,
  formatLastEvent,
  isStaleAuthEvent,
  loadLiveMode,
  profileFromDialog,
  saveLiveMode,
  withSite,
} from "../src/lib/agent_screen";
import { profile, put } from "./fixtures";

describe("formatLastEvent", () => {
  it.each([
    [{ type: "scan", source: "hh.ru", found: 1234 }, "Просканировано: hh.ru · 1234 вакансий"],
    [{ type: "score", vacancy: "iOS · Avito", match: 0.725 }, "Оценка: iOS · Avito · 73%"],
    [{ type: "match", vacancy: "iOS · Ozon", match: 0.915 }, "Найдено: iOS · Ozon · совпадение 92%"],
    [{ type: "skip", vacancy: "QA", reason: "офис" }, "Пропущено: QA — офис"],
    [{ type: "letter", vacancy: "iOS", words: 180, latencyMs: 1250 }, "Сопроводительное: iOS · 180 слов за 1.3с"],
    [{ type: "send", vacancy: "iOS" }, "Отправлено: iOS"],
    [{ type: "invite", vacancy: "iOS", company: "Ozon" }, "Приглашение: iOS · Ozon"],
    [{ type: "auth_required", platform: "hh.ru" }, "Требуется авторизация: hh.ru"],
    [{ type: "auth_open", platform: "habr" }, "Открываем habr…"],
    [{ type: "auth_ok", platform: "habr" }, "Авторизация OK: habr"],
    [{ type: "info", message: "Цикл окончен" }, "Цикл окончен"],
    [{ type: "error", message: "нет сети" }, "Ошибка: нет сети"],
    [{ type: "dance" }, ""],
    [{}, ""],
    // Missing members leave their place empty instead of "undefined".
    [{ type: "scan" }, "Просканировано:  ·  вакансий"],
    [{ type: "letter", vacancy: "iOS", words: "many", latencyMs: null }, "Сопроводительное: iOS · many слов за с"],
  ])("%j reads %j", (event, text) => {
    expect(formatLastEvent(event)).toBe(text);
  });

  it("writes the wait's end as the local time of day in the ru-RU form, whatever the system locale", () => {
    const at = new Date(2026, 2, 7, 1, 42, 32);
    expect(formatLastEvent({ type: "wait", nextRunAt: at.toISOString() })).toBe("Пауза до 01:42:32");
    expect(formatLastEvent({ type: "wait", nextRunAt: "soon" })).toBe("Пауза до ");
  });
});

describe("formatElapsedNumeric", () => {
  it.each([
    [0, "00:00"],
    [59_999, "00:59"],
    [3_599_000, "59:59"],
    [3_600_000, "1:00:00"],
    [36_061_000, "10:01:01"],
    [-5_000, "00:00"],
  ])("%i ms is %s", (ms, text) => {
    expect(formatElapsedNumeric(1_000_000, 1_000_000 + ms)).toBe(text);
  });
});

it.each([
  [0, 2],
  [1, 2],
  [25, 50],
  [50, 100],
  [75, 100],
])("the daily bar for %i sent is %i %% wide", (sent, width) => {
  expect(dailyBarWidth(sent)).toBe(width);
});

it("hides a sign-in request only for a site listed as connected", () => {
  const sites = [
    { id: "hh.ru", label: "hh.ru", status: "connected" as const },
    { id: "habr", label: "Habr Career", status: "syncing" as const },
  ];
  expect(isStaleAuthEvent({ type: "auth_required", platform: "hh.ru" }, sites)).toBe(true);
  expect(isStaleAuthEvent({ type: "auth_required", platform: "habr" }, sites)).toBe(false);
  expect(isStaleAuthEvent({ type: "auth_required", platform: "linkedin" }, sites)).toBe(false);
  expect(isStaleAuthEvent({ type: "auth_ok", platform: "hh.ru" }, sites)).toBe(false);
});

describe("profileFromDialog", () => {
  it("changes role, the one city and the salary of the profile; other fields stay", () => {
    const current = profile("p_1", { cities: ["Москва", "Казань"], grade: "lead", name: "Мой" });
    expect(profileFromDialog(current, { role: "ML", city: "Сочи", salary: "300 000 ₽" }, 5)).toEqual({
      ...current,
      role: "ML",
      cities: ["Сочи"],
      salaryFrom: 300000,
    });
    expect(profileFromDialog(current, { role: "ML", city: "", salary: "много" }, 5)).toMatchObject({
      cities: [],
      salaryFrom: 0,
    });
  });

  it("makes a new profile when there is none", () => {
    expect(profileFromDialog(undefined, { role: "", city: "Москва", salary: "0" }, 1700)).toEqual({
      id: "p_1700",
      name: "Профиль",
      role: "",
      cities: ["Москва"],
      salaryFrom: 0,
      remoteOk: true,
      blacklist: [],
    });
  });
});

it("adds a site at the end as disconnected, and a listed one not at all", () => {
  const sites = [{ id: "hh.ru", label: "hh.ru", status: "connected" as const }];
  expect(withSite(sites, "habr")).toEqual([...sites, { id: "habr", label: "Habr Career", status: "disconnected" }]);
  expect(withSite(sites, "hh.ru")).toBe(sites);
});

describe("live mode", () => {
  it.each([
    [null, false],
    ["1", true],
    ["0", false],
    ["true", false],
  ])("stored %j reads as live=%s", (stored, live) => {
    if (stored !== null) put("tolvo.liveMode", stored);
    expect(loadLiveMode()).toBe(live);
  });

  it("stores 1 and 0, and a refused write is ignored", () => {
    saveLiveMode(true);
    expect(window.localStorage.getItem("tolvo.liveMode")).toBe("1");
    saveLiveMode(false);
    expect(window.localStorage.getItem("tolvo.liveMode")).toBe("0");
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
    try {
      expect(() => saveLiveMode(true)).not.toThrow();
    } finally {
      Storage.prototype.setItem = setItem;
    }
  });
});

describe("agentTrouble", () => {
  const at = (s: number) => new Date(Date.UTC(2026, 0, 1, 0, 0, s)).toISOString();
  const since = Date.UTC(2026, 0, 1, 0, 0, 10);
  const entry = (s: number, event: object) => ({ at: at(s), event });
  it.each<[string, unknown[], string | undefined]>([
    [
      "an error followed by a cycle's end",
      [
        entry(13, { type: "wait" }),
        entry(12, { type: "error", message: "b" }),
        entry(11, { type: "error", message: "a" }),
      ],
      "b",
    ],
    [
      "an error after a scan (the engine failing)",
      [entry(12, { type: "error", message: "движок" }), entry(11, { type: "scan" })],
      "движок",
    ],
    ["a scan after the error", [entry(12, { type: "scan" }), entry(11, { type: "error", message: "a" })], undefined],
    ["a send after the error", [entry(12, { type: "send" }), entry(11, { type: "error", message: "a" })], undefined],
    ["an error of an earlier run", [entry(9, { type: "error", message: "old" })], undefined],
    ["notes only", [entry(12, { type: "info", message: "x" }), entry(11, { type: "auth_required" })], undefined],
    ["entries of no shape", [{ at: at(12) }, "junk", entry(11, { type: "error" })], ""],
  ])("%s", (_name, log, message) => {
    expect(agentTrouble(log as never, since)?.message).toBe(message);
  });
});

describe("the engine's outage", () => {
  const since = Date.parse("2026-03-07T09:00:00Z");
  it.each([
    ["down in this run", { engine: "down", message: "Движок не отвечает", at: "2026-03-07T09:05:00.000Z" }, true],
    ["back up", { engine: "up", message: "Движок снова отвечает.", at: "2026-03-07T09:06:00.000Z" }, false],
    ["down in an earlier run", { engine: "down", message: "вчера", at: "2026-03-06T09:05:00.000Z" }, false],
    ["never reported", undefined, false],
  ])("%s", (_, state, shown) => {
    expect(engineOutage(state, since) !== undefined).toBe(shown);
  });

  it("is left to its own record by the trouble of the log, and an engine back up ends that trouble", () => {
    const at = "2026-03-07T09:05:00.000Z";
    const log = (...events: object[]) => events.map((event) => ({ at, event }));
    expect(agentTrouble(log({ type: "error", message: "Движок не отвечает", engine: "down" }), since)).toBeUndefined();
    expect(
      agentTrouble(
        log({ type: "info", engine: "up", message: "Движок снова отвечает." }, { type: "error", message: "x" }),
        since,
      ),
    ).toBeUndefined();
  });
});

it.each([
  [
    "sidecar exited immediately (code Some(1)). log: /d/logs/sidecar.log\nError: boom\n  at x",
    "Агент завершился сразу после запуска (код 1). Его журнал: /d/logs/sidecar.log",
  ],
  [
    "sidecar exited immediately (code None). log: /d/logs/sidecar.log\n",
    "Агент завершился сразу после запуска (по сигналу). Его журнал: /d/logs/sidecar.log",
  ],
  ["агент не найден", "агент не найден"],
])("a failed start %j reads %j", (failure, text) => {
  expect(startFailureText(new Error(failure))).toBe(text);
});
