// The date field's local time is read in a zone three hours ahead of UTC.
process.env.TZ = "Europe/Moscow";

import { describe, expect, it } from "vitest";
import {
  companyAvatar,
  formatDateTime,
  formFields,
  formValuesOf,
  fromLocalInput,
  toLocalInput,
  upcomingMeetings,
} from "../src/lib/interview_board";
import type { Interview } from "../src/lib/interviews";

const HOUR = 3_600_000;
const NOW = Date.parse("2026-03-10T12:00:00Z");

const card = (id: string, scheduledAt?: string, fields: Partial<Interview> = {}): Interview => ({
  id,
  vacancy: `Vacancy ${id}`,
  company: "Ozon",
  stage: "invited",
  createdAt: "2026-01-01T00:00:00.000Z",
  ...(scheduledAt === undefined ? {} : { scheduledAt }),
  ...fields,
});

const iso = (offsetHours: number) => new Date(NOW + offsetHours * HOUR).toISOString();

describe("upcoming meetings", () => {
  it.each<[string, Interview[], string[]]>([
    ["a meeting 23 hours ago stays, 25 hours ago goes", [card("old", iso(-25)), card("recent", iso(-23))], ["recent"]],
    [
      "six future meetings give the five earliest, in time order",
      [1, 6, 3, 2, 5, 4].map((h) => card(`h${h}`, iso(h))),
      ["h1", "h2", "h3", "h4", "h5"],
    ],
    [
      "equal times keep stored order; undated and unreadable dates are left out",
      [card("b", iso(2)), card("none"), card("bad", "someday"), card("a", iso(2)), card("z", iso(1))],
      ["z", "b", "a"],
    ],
    [
      "any stage takes part, one that no column shows too",
      [card("o", iso(1), { stage: "offer" }), card("x", iso(2), { stage: "archived" as never })],
      ["o", "x"],
    ],
    [
      "offsets other than Z name their point in time",
      [card("later", "2026-03-10T16:00:00+03:00"), card("plus", "2026-03-10T14:00:00+03:00")],
      ["plus", "later"],
    ],
  ])("%s", (_, cards, ids) => {
    expect(upcomingMeetings(cards, NOW).map((c) => c.id)).toEqual(ids);
  });
});

describe("date field", () => {
  it.each<[string, string, string]>([
    ["2026-03-10T14:30", "2026-03-10T11:30:00.000Z", "2026-03-10T14:30"],
    ["2026-03-01T01:15", "2026-02-28T22:15:00.000Z", "2026-03-01T01:15"],
    ["2026-12-31T23:59", "2026-12-31T20:59:00.000Z", "2026-12-31T23:59"],
  ])("local %s is stored as %s and shown again as %s", (local, stored, shown) => {
    expect(fromLocalInput(local)).toBe(stored);
    expect(toLocalInput(stored)).toBe(shown);
    expect(fromLocalInput(toLocalInput(stored))).toBe(stored);
  });

  it.each<[string | undefined, string]>([
    ["2026-03-10T11:30:45.123Z", "2026-03-10T14:30"],
    ["2026-03-10T14:30:45+03:00", "2026-03-10T14:30"],
    ["2026-03-10T06:30:00-05:00", "2026-03-10T14:30"],
    ["someday", ""],
    [undefined, ""],
  ])("stored %s shows as %j", (stored, shown) => {
    expect(toLocalInput(stored)).toBe(shown);
  });

  it("an empty or broken field stores no date", () => {
    expect(fromLocalInput("")).toBeUndefined();
    expect(fromLocalInput("14:30")).toBeUndefined();
  });

  it("shows the board's date text in the local zone", () => {
    expect(formatDateTime("2026-03-10T11:30:45Z")).toBe("10 мар., 14:30");
  });
});

describe("saving the form", () => {
  it("a date stored with seconds loses them; emptied optional fields are given without a value", () => {
    const stored = card("a", "2026-03-10T11:30:45.000Z", { recruiter: "Анна", notes: "n" });
    const values = { ...formValuesOf(stored), recruiter: "" };
    const fields = formFields(values);
    expect(fields).toEqual({
      vacancy: "Vacancy a",
      company: "Ozon",
      stage: "invited",
      scheduledAt: "2026-03-10T11:30:00.000Z",
      recruiter: undefined,
      recruiterContact: undefined,
      vacancyUrl: undefined,
      notes: "n",
    });
    expect("recruiter" in fields).toBe(true);
  });

  it("an unreadable stored date is left alone unless the field was used", () => {
    const values = formValuesOf(card("a", "someday"));
    expect(values.date).toBe("");
    expect("scheduledAt" in formFields(values, true)).toBe(false);
    expect(formFields(values, false).scheduledAt).toBeUndefined();
  });
});

describe("company avatar", () => {
  it.each([
    ["ozon", "O", "hsl(200, 65%, 60%)"],
    ["  яндекс", "Я", "hsl(320, 65%, 60%)"],
    ["   ", "?", "hsl(320, 65%, 60%)"],
    ["", "?", "hsl(320, 65%, 60%)"],
  ])("%j shows %s", (company, letter, color) => {
    expect(companyAvatar(company)).toEqual({ letter, color });
  });
});
