// What the interviews screen derives from the cards: stage colours, the
// upcoming meetings, the date field's local text and its UTC form, the date
// text of the board, the company avatar and the fields a saved form makes.

import type { InterviewStage, Interview, NewInterview } from "./interviews";
import { ruFormatter } from "./ru_format";

export const STAGE_COLOR: Record<InterviewStage, string> = {
  invited: "#a3e635",
  screen: "#fbbf24",
  tech: "#fb923c",
  team: "#c084fc",
  wait_offer: "#e879f9",
  offer: "#f472b6",
};

export const UPCOMING_LIMIT = 5;
/** Meetings of the past day stay listed. */
export const UPCOMING_GRACE_MS = 24 * 60 * 60 * 1000;

function pointOf(card: Interview): number {
  return typeof card.scheduledAt === "string" ? Date.parse(card.scheduledAt) : NaN;
}

/** Dated cards later than now minus a day, earliest first (ties in stored order), five at most. */
export function upcomingMeetings(cards: readonly Interview[], nowMs: number): Interview[] {
  return cards
    .map((card, order) => ({ card, order, at: pointOf(card) }))
    .filter(({ at }) => Number.isFinite(at) && at > nowMs - UPCOMING_GRACE_MS)
    .sort((a, b) => a.at - b.at || a.order - b.order)
    .slice(0, UPCOMING_LIMIT)
    .map(({ card }) => card);
}

const two = (n: number) => String(n).padStart(2, "0");

/** A stored date as the date field's local "YYYY-MM-DDTHH:MM" (seconds dropped); empty when none or unreadable. */
export function toLocalInput(iso: string | undefined): string {
  if (typeof iso !== "string") return "";
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return "";
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}T${two(at.getHours())}:${two(at.getMinutes())}`;
}

const LOCAL_INPUT = /^(\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/;

/** The date field's local text as UTC ISO text with milliseconds; none when empty or unreadable. */
export function fromLocalInput(value: string): string | undefined {
  const parts = LOCAL_INPUT.exec(value);
  if (!parts) return undefined;
  const [y, mo, d, h, mi] = parts.slice(1).map(Number) as [number, number, number, number, number];
  const at = new Date(y, mo - 1, d, h, mi, 0, 0);
  return Number.isNaN(at.getTime()) ? undefined : at.toISOString();
}

const DATE_TEXT = ruFormatter({ day: "2-digit", month: "short", hour: "2-digit", minute: "2-digit" });

/** The board's date text: day, abbreviated month, hours and minutes, in the system's time zone. */
export function formatDateTime(iso: string): string {
  return DATE_TEXT(new Date(iso));
}

const AVATAR_HUES = [148, 200, 280, 320, 40, 180];

export function companyAvatar(company: unknown): { letter: string; color: string } {
  const first = typeof company === "string" ? Array.from(company.trim())[0] : undefined;
  if (first === undefined) return { letter: "?", color: `hsl(${AVATAR_HUES[63 % 6]}, 65%, 60%)` };
  const letter = first.toUpperCase();
  const hue = AVATAR_HUES[letter.charCodeAt(0) % 6]!;
  return { letter, color: `hsl(${hue}, 65%, 60%)` };
}

export interface InterviewFormValues {
  vacancy: string;
  company: string;
  stage: InterviewStage;
  date: string;
  recruiter: string;
  recruiterContact: string;
  vacancyUrl: string;
  notes: string;
}

export function formValuesOf(card: Interview | undefined): InterviewFormValues {
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  return {
    vacancy: text(card?.vacancy),
    company: text(card?.company),
    stage: card?.stage ?? "invited",
    date: toLocalInput(card?.scheduledAt),
    recruiter: text(card?.recruiter),
    recruiterContact: text(card?.recruiterContact),
    vacancyUrl: text(card?.vacancyUrl),
    notes: text(card?.notes),
  };
}

/** Blanks count as content; only an empty field is missing. */
export function formReady(values: InterviewFormValues): boolean {
  return values.vacancy !== "" && values.company !== "";
}

/**
 * The fields a save lays over the card; an empty optional field is given
 * without a value, so it is removed. With `keepStoredDate` an empty date
 * field leaves the stored date alone: a date that does not read as a point
 * in time shows as an empty field and is not lost by an unrelated edit.
 */
export function formFields(values: InterviewFormValues, keepStoredDate = false): NewInterview {
  const optional = (v: string) => (v === "" ? undefined : v);
  const fields: NewInterview = {
    vacancy: values.vacancy,
    company: values.company,
    stage: values.stage,
    scheduledAt: fromLocalInput(values.date),
    recruiter: optional(values.recruiter),
    recruiterContact: optional(values.recruiterContact),
    vacancyUrl: optional(values.vacancyUrl),
    notes: optional(values.notes),
  };
  if (keepStoredDate && values.date === "") delete fields.scheduledAt;
  return fields;
}

/** A stored date that the date field cannot show (it reads as no point in time). */
export function hasUnreadableDate(card: Interview | undefined): boolean {
  return typeof card?.scheduledAt === "string" && toLocalInput(card.scheduledAt) === "";
}
