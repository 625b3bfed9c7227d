// Local midnight must differ from UTC midnight for the counter test.
process.env.TZ = "Asia/Vladivostok";

import { describe, expect, it, vi } from "vitest";
import { loadInterviews, moveInterview, STAGES } from "../src/lib/interviews";
import { loadStatEvents, recordStatEvent, recordStatEvents, STATS_LIMIT } from "../src/lib/stats";
import { buildSiteRows } from "../src/lib/stats_figures";
import { loadPlatforms, savePlatforms } from "../src/lib/storage";
import {
  AGENT_LOG_LIMIT,
  loadAgentLog,
  loadDailySent,
  loadLastEvent,
  lastUnsavedSignIn,
  syncAgentEvent,
  syncAgentEvents,
  syncAuthSuccess,
} from "../src/lib/sync";
import type { AgentEvent } from "../src/lib/types";
import { countEvents, get, put } from "./fixtures";

const EVENTS = [
  "tq:last-event-updated",
  "tq:agent-log-updated",
  "tq:platforms-updated",
  "tq:daily-sent-updated",
  "tq:interviews-updated",
];

const MINUTE = 60_000;

function sync(event: AgentEvent) {
  return countEvents(EVENTS, () => syncAgentEvent(event));
}

function sites() {
  savePlatforms([
    { id: "hh.ru", label: "hh.ru", status: "syncing" },
    { id: "habr", label: "Хабр", status: "connected" },
  ]);
}

const statusOf = (id: string) => loadPlatforms().find((p) => p.id === id)?.status;

describe("every event", () => {
  it.each<[string, AgentEvent, string[]]>([
    ["an unlisted kind", { type: "mystery", x: 1 }, []],
    ["an event without a type", { message: "?" }, []],
    ["info", { type: "info", message: "hi" }, []],
    ["send", { type: "send", vacancy: "v", at: "2026-01-01T00:00:00Z" }, ["tq:daily-sent-updated"]],
    ["auth_ok", { type: "auth_ok", platform: "hh.ru" }, ["tq:platforms-updated"]],
    ["auth_required", { type: "auth_required", platform: "hh.ru" }, ["tq:platforms-updated"]],
    [
      "invite",
      { type: "invite", vacancy: "iOS · Ozon", company: "Ozon", at: "2026-02-01T10:00:00Z" },
      ["tq:interviews-updated"],
    ],
    ["an invite without texts", { type: "invite", at: "2026-02-01T10:00:00Z" }, []],
    ["auth_ok without a platform", { type: "auth_ok" }, []],
  ])("%s becomes the last event and a log entry, with only its own effects", (_, event, extra) => {
    sites();
    const before = loadPlatforms();
    const counts = sync(event);
    const fired = Object.entries(counts).filter(([, n]) => n > 0);
    expect(fired).toEqual([["tq:last-event-updated", 1], ["tq:agent-log-updated", 1], ...extra.map((e) => [e, 1])]);
    expect(loadLastEvent()).toEqual(event);
    const [entry] = loadAgentLog();
    expect(entry!.event).toEqual(event);
    expect(entry!.id).toMatch(/^\d+-[0-9a-z]{1,5}$/);
    expect(new Date(entry!.at).toISOString()).toBe(entry!.at);
    if (!extra.includes("tq:platforms-updated")) expect(loadPlatforms()).toEqual(before);
  });

  it("the log keeps the newest 200, newest first", () => {
    put(
      "tolvo.agentLog",
      Array.from({ length: AGENT_LOG_LIMIT }, (_, i) => ({ id: `old-${i}`, at: "", event: {} })),
    );
    syncAgentEvent({ type: "info", message: "201st" });
    const log = loadAgentLog();
    expect(log).toHaveLength(AGENT_LOG_LIMIT);
    expect(log[0]!.event).toEqual({ type: "info", message: "201st" });
    expect(log.at(-1)!.id).toBe(`old-${AGENT_LOG_LIMIT - 2}`);
  });

  it("a refused log write is not announced, and the event's own step still runs", () => {
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === "tolvo.agentLog") throw new DOMException("full", "QuotaExceededError");
      setItem.call(this, key, value);
    });
    const counts = sync({ type: "send", vacancy: "v" });
    expect(counts["tq:agent-log-updated"]).toBe(0);
    expect(counts["tq:daily-sent-updated"]).toBe(1);
    expect(loadDailySent().count).toBe(1);
  });
});

describe("today's send counter", () => {
  it("counts every send, test mode included, and starts again after local midnight", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 2, 7, 23, 59, 30));
    syncAgentEvent({ type: "send", vacancy: "a", dryRun: true });
    syncAgentEvent({ type: "send", vacancy: "b" });
    expect(get("tolvo.dailySent")).toEqual({ date: "2026-03-07", count: 2 });
    vi.setSystemTime(new Date(2026, 2, 8, 0, 0, 30));
    expect(loadDailySent()).toEqual({ date: "2026-03-08", count: 0 });
    syncAgentEvent({ type: "send", vacancy: "c" });
    expect(get("tolvo.dailySent")).toEqual({ date: "2026-03-08", count: 1 });
  });
});

describe("job-site status", () => {
  it.each([
    ["29 minutes after auth_ok stays connected", "agent", 29, "connected"],
    ["31 minutes after auth_ok disconnects", "agent", 31, "disconnected"],
    ["29 minutes after a sign-in result stays connected", "window", 29, "connected"],
    ["31 minutes after a sign-in result disconnects", "window", 31, "disconnected"],
  ])("auth_required %s", (_, via, minutes, status) => {
    vi.useFakeTimers();
    sites();
    vi.setSystemTime(1_000_000_000_000);
    if (via === "agent") syncAgentEvent({ type: "auth_ok", platform: "hh.ru" });
    else syncAuthSuccess({ platform: "hh.ru", storageStatePath: "/s/auth-hh.ru.json" });
    expect(statusOf("hh.ru")).toBe("connected");
    vi.setSystemTime(1_000_000_000_000 + Number(minutes) * MINUTE);
    syncAgentEvent({ type: "auth_required", platform: "hh.ru" });
    expect(statusOf("hh.ru")).toBe(status);
  });

  it("auth_required for a site never signed in disconnects it at once", () => {
    sites();
    syncAgentEvent({ type: "auth_required", platform: "habr" });
    expect(statusOf("habr")).toBe("disconnected");
  });

  it("auth_ok for a key not in the list changes no status but is still written and announced", () => {
    sites();
    const before = loadPlatforms();
    const counts = sync({ type: "auth_ok", platform: "linkedin" });
    expect(loadPlatforms()).toEqual(before);
    expect(counts["tq:platforms-updated"]).toBe(1);
    expect(get("tolvo.authOkAt")).toHaveProperty("linkedin");
  });
});

describe("interview cards from invitations", () => {
  const invite = (vacancy: string, company: string): AgentEvent => ({
    type: "invite",
    vacancy,
    company,
    at: "2026-02-01T10:00:00.000Z",
  });

  it("one card per vacancy and company, whatever its stage", () => {
    syncAgentEvent(invite("iOS · Ozon", "Ozon"));
    syncAgentEvent(invite("iOS · Ozon", "Ozon"));
    syncAgentEvent(invite("iOS · Ozon", "VK"));
    const cards = loadInterviews();
    expect(cards.map((c) => [c.vacancy, c.company, c.stage, c.scheduledAt])).toEqual([
      ["iOS · Ozon", "Ozon", "invited", "2026-02-01T10:00:00.000Z"],
      ["iOS · Ozon", "VK", "invited", "2026-02-01T10:00:00.000Z"],
    ]);
    expect(cards[0]!.id).toMatch(/^iv_\d+_[0-9a-z]{1,5}$/);
    moveInterview(cards[0]!.id, "tech");
    expect(sync(invite("iOS · Ozon", "Ozon"))["tq:interviews-updated"]).toBe(0);
    expect(loadInterviews()).toHaveLength(2);
  });

  it("older stages are read as their replacements and written back", () => {
    put("tolvo.interviews", [
      { id: "iv_1", vacancy: "a", company: "b", stage: "scheduled", createdAt: "" },
      { id: "iv_2", vacancy: "c", company: "d", stage: "passed", createdAt: "" },
      { id: "iv_3", vacancy: "e", company: "f", stage: "offer", createdAt: "" },
    ]);
    expect(loadInterviews().map((c) => c.stage)).toEqual(["screen", "wait_offer", "offer"]);
    expect((get("tolvo.interviews") as Array<{ stage: string }>).map((c) => c.stage)).toEqual([
      "screen",
      "wait_offer",
      "offer",
    ]);
    expect(STAGES).toEqual(["invited", "screen", "tech", "team", "wait_offer", "offer"]);
  });
});

describe("statistics history", () => {
  it.each<[AgentEvent, object]>([
    [
      { type: "match", vacancy: "v", company: "c", match: 0.9 },
      { kind: "match", vacancy: "v", company: "c" },
    ],
    [
      { type: "scan", source: "hh.ru", found: 3 },
      { kind: "scan", source: "hh.ru" },
    ],
    [{ type: "auth_ok", platform: "hh.ru" }, { kind: "auth_ok" }],
    [{ type: "mystery" }, { kind: "mystery" }],
    [{ message: "no type" }, {}],
  ])("%j is recorded as %j", (event, expected) => {
    recordStatEvent(event);
    const [entry] = loadStatEvents();
    const { at, ...rest } = entry!;
    expect(rest).toEqual(expected);
    expect(new Date(at).toISOString()).toBe(at);
  });

  it("gives matches and sends the site of the latest scan, or their own", () => {
    const events: AgentEvent[] = [
      { type: "match", vacancy: "before any scan" },
      { type: "scan", source: "hh.ru", found: 2 },
      { type: "match", vacancy: "a" },
      { type: "letter", vacancy: "a" },
      { type: "send", vacancy: "a" },
      { type: "scan", source: "hh.kz", found: 1 },
      { type: "send", vacancy: "b" },
      { type: "send", vacancy: "c", platform: "habr" },
      { type: "invite", vacancy: "d", company: "x" },
    ];
    for (const event of events) recordStatEvent(event);
    expect(loadStatEvents().map((e) => [e.kind, e.source])).toEqual([
      ["match", undefined],
      ["scan", "hh.ru"],
      ["match", "hh.ru"],
      ["letter", undefined],
      ["send", "hh.ru"],
      ["scan", "hh.kz"],
      ["send", "hh.kz"],
      ["send", "habr"],
      ["invite", undefined],
    ]);
    expect(buildSiteRows(loadStatEvents())).toEqual([
      { source: "hh.ru", sends: 1, matches: 1, conv: 100 },
      { source: "hh.kz", sends: 1, matches: 0, conv: 0 },
      { source: "habr", sends: 1, matches: 0, conv: 0 },
    ]);
  });

  it("keeps the newest 5000, oldest first", () => {
    put(
      "tolvo.stats",
      Array.from({ length: STATS_LIMIT }, (_, i) => ({ at: "", kind: `k${i}` })),
    );
    recordStatEvent({ type: "new" });
    const history = loadStatEvents();
    expect(history).toHaveLength(STATS_LIMIT);
    expect(history[0]!.kind).toBe("k1");
    expect(history.at(-1)!.kind).toBe("new");
  });
});

describe("a delivered batch", () => {
  // A mixed flood: sign-ins and their loss, sends, repeated invitations, unlisted kinds.
  const flood: AgentEvent[] = Array.from({ length: 700 }, (_, i): AgentEvent => {
    switch (i % 9) {
      case 0:
        return { type: "scan", source: i % 2 ? "hh.ru" : "habr", found: i };
      case 1:
        return { type: "send", vacancy: `v${i}`, at: "2026-01-01T00:00:00Z" };
      case 2:
        return { type: "auth_ok", platform: i % 4 ? "hh.ru" : "nowhere" };
      case 3:
        return { type: "auth_required", platform: i % 3 ? "habr" : "hh.ru" };
      case 4:
        return { type: "invite", vacancy: `iOS ${i % 5}`, company: "Ozon", at: "2026-02-01T10:00:00Z" };
      case 5:
        return { type: "match", vacancy: `v${i}`, company: "c", salary: "", match: 0.8 };
      case 6:
        return { type: "mystery", n: i };
      case 7:
        return { message: "no type" };
      default:
        return { type: "invite", at: "2026-02-01T10:00:00Z" };
    }
  });

  // Runs `handle` on a store prepared the same way, with the same clock and the same
  // random numbers; gives every stored text and the announcements.
  function storedAfter(handle: () => void): [Record<string, string | null>, Record<string, number>] {
    window.localStorage.clear();
    sites();
    put("tolvo.interviews", [{ id: "iv_1_a", vacancy: "old", company: "c", stage: "scheduled", createdAt: "" }]);
    put("tolvo.dailySent", { date: "2000-01-01", count: 7 });
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-07T12:00:00Z"));
    let seed = 1;
    vi.spyOn(Math, "random").mockImplementation(() => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646);
    const counts = countEvents([...EVENTS, "tq:sign-in-unsaved"], handle);
    vi.restoreAllMocks();
    const keys = Object.keys(window.localStorage).sort();
    return [Object.fromEntries(keys.map((k) => [k, window.localStorage.getItem(k)])), counts];
  }

  it("stores exactly what handling its events one by one stores, announcing each change once", () => {
    const [oneByOne] = storedAfter(() => {
      for (const e of flood) {
        syncAgentEvent(e);
        recordStatEvent(e);
      }
    });
    const [batched, counts] = storedAfter(() => {
      syncAgentEvents(flood);
      recordStatEvents(flood);
    });
    expect(Object.keys(batched)).toEqual(Object.keys(oneByOne));
    for (const key of Object.keys(oneByOne)) expect(batched[key], key).toBe(oneByOne[key]);
    expect(JSON.parse(batched["tolvo.stats"]!)).toHaveLength(flood.length);
    expect(JSON.parse(batched["tolvo.agentLog"]!)).toHaveLength(AGENT_LOG_LIMIT);
    expect(JSON.parse(batched["tolvo.interviews"]!)).toHaveLength(6);
    expect(counts).toEqual({
      "tq:last-event-updated": 1,
      "tq:agent-log-updated": 1,
      "tq:platforms-updated": 1,
      "tq:daily-sent-updated": 1,
      "tq:interviews-updated": 1,
      "tq:sign-in-unsaved": 0,
    });
  });
});

describe("a sign-in result", () => {
  it("without a storage-state file leaves the site as it was and is reported", () => {
    sites();
    const before = window.localStorage.getItem("varnel.platforms");
    const counts = countEvents(["tq:platforms-updated", "tq:sign-in-unsaved"], () =>
      syncAuthSuccess({ platform: "hh.ru", storageStatePath: null }),
    );
    expect(counts).toEqual({ "tq:platforms-updated": 0, "tq:sign-in-unsaved": 1 });
    expect(window.localStorage.getItem("varnel.platforms")).toBe(before);
    expect(get("tolvo.authOkAt")).toBeNull();
    expect(lastUnsavedSignIn()).toBe("hh.ru");
  });
});
