// Interview cards (tolvo.interviews), shared by all search profiles: the six
// funnel stages with their labels, the migration of older stage names, and
// the card operations. Each operation reads the stored list afresh, applies
// itself, writes the whole list and returns it; none sends an in-page event.

import { KEYS, readList, writeRecord } from "./storage";
import { isRecord } from "./types";

export type InterviewStage = "invited" | "screen" | "tech" | "team" | "wait_offer" | "offer";

export const STAGES: InterviewStage[] = ["invited", "screen", "tech", "team", "wait_offer", "offer"];

export const STAGE_LABEL: Record<InterviewStage, string> = {
  invited: "Приглашение",
  screen: "Скрининг",
  tech: "Тех собес",
  team: "Знакомство с командой",
  wait_offer: "Ожидание оффера",
  offer: "Оффер",
};

export const LEGACY_STAGE_MAP: Record<string, InterviewStage> = {
  scheduled: "screen",
  passed: "wait_offer",
};

export interface Interview {
  id: string;
  vacancy: string;
  company: string;
  stage: InterviewStage;
  scheduledAt?: string;
  recruiter?: string;
  recruiterContact?: string;
  vacancyUrl?: string;
  notes?: string;
  createdAt: string;
}

export type NewInterview = Omit<Interview, "id" | "createdAt">;

function randomBase36(count: number): string {
  return Math.random()
    .toString(36)
    .slice(2, 2 + count);
}

export function loadInterviews(): Interview[] {
  const cards = readList<Interview>(KEYS.interviews).filter(isRecord) as unknown as Interview[];
  let changed = false;
  const migrated = cards.map((card) => {
    if (!Object.hasOwn(LEGACY_STAGE_MAP, card.stage)) return card;
    changed = true;
    return { ...card, stage: LEGACY_STAGE_MAP[card.stage]! };
  });
  if (changed) {
    try {
      writeRecord(KEYS.interviews, migrated);
    } catch {
      /* read again next time, migrated again */
    }
  }
  return migrated;
}

export function saveInterviews(cards: Interview[]): void {
  writeRecord(KEYS.interviews, cards);
}

/** The card as added at `now`: a new id and its creation time. */
export function newInterview(card: NewInterview, now: number): Interview {
  return { id: `iv_${now}_${randomBase36(5)}`, ...card, createdAt: new Date(now).toISOString() };
}

export function addInterview(card: NewInterview): Interview[] {
  const next = [...loadInterviews(), newInterview(card, Date.now())];
  saveInterviews(next);
  return next;
}

export function updateInterview(id: string, fields: Partial<NewInterview>): Interview[] {
  const next = loadInterviews().map((card) => {
    if (card.id !== id) return card;
    const merged: Record<string, unknown> = { ...card, ...fields };
    for (const [key, value] of Object.entries(fields)) {
      if (value === undefined) delete merged[key];
    }
    return merged as unknown as Interview;
  });
  saveInterviews(next);
  return next;
}

export function moveInterview(id: string, stage: InterviewStage): Interview[] {
  return updateInterview(id, { stage });
}

export function removeInterview(id: string): Interview[] {
  const next = loadInterviews().filter((card) => card.id !== id);
  saveInterviews(next);
  return next;
}
