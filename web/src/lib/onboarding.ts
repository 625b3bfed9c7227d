// The onboarding wizard's rules: its steps, the site catalogue, the e-mail
// check, and the finish that writes résumé, profile, sites and session and
// announces "tq:onboarded". Nothing is stored before the finish.

import { HH_RU_KEY, WEB_PLACEHOLDER_EMAIL } from "./config";
import { filled } from "./blank";
import { emitPageEvent } from "./page_events";
import { loadPlatforms, savePlatforms, saveProfile, saveResume, saveSession } from "./storage";
import { isRecord, type Platform, type StoredProfile } from "./types";

export const STEPS = ["account", "resume", "profile", "platforms", "ready"] as const;
export type Step = (typeof STEPS)[number];

export const STEP_LABEL: Record<Step, string> = {
  account: "Аккаунт",
  resume: "Резюме",
  profile: "Профиль",
  platforms: "Площадки",
  ready: "Старт",
};

export type WizardGrade = "middle" | "senior" | "lead";

export const GRADES: ReadonlyArray<{ id: WizardGrade; label: string }> = [
  { id: "middle", label: "Middle" },
  { id: "senior", label: "Senior" },
  { id: "lead", label: "Lead" },
];

export const SALARY_MIN = 50000;
export const SALARY_MAX = 1000000;
export const SALARY_STEP = 10000;

export interface PlatformChoice {
  id: string;
  label: string;
  region: string;
  recommended: boolean;
}

export const PLATFORM_CHOICES: ReadonlyArray<PlatformChoice> = [
  { id: HH_RU_KEY, label: HH_RU_KEY, region: "Россия · СНГ", recommended: true },
  { id: "habr_career", label: "Хабр Карьера", region: "IT · Россия", recommended: true },
  { id: "linkedin", label: "LinkedIn", region: "Глобально · beta", recommended: false },
  { id: "getmatch", label: "getmatch", region: "IT · Россия", recommended: true },
  { id: "geekjob", label: "Geekjob", region: "IT · Россия", recommended: false },
];

export interface WizardValues {
  email: string;
  name: string;
  resumeText: string;
  resumeFileName: string;
  role: string;
  grade: WizardGrade;
  city: string;
  salaryFrom: number;
  remoteOk: boolean;
  sites: string[];
}

export function initialValues(): WizardValues {
  return {
    email: "",
    name: "",
    resumeText: "",
    resumeFileName: "",
    role: "",
    grade: "senior",
    city: "Москва",
    salaryFrom: 250000,
    remoteOk: true,
    sites: PLATFORM_CHOICES.filter((c) => c.recommended).map((c) => c.id),
  };
}

export function nextStep(step: Step): Step {
  return STEPS[Math.min(STEPS.indexOf(step) + 1, STEPS.length - 1)]!;
}

export function previousStep(step: Step): Step {
  return STEPS[Math.max(STEPS.indexOf(step) - 1, 0)]!;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isValidEmail(email: string): boolean {
  return EMAIL.test(email.trim());
}

export function canLeaveAccount(values: Pick<WizardValues, "name" | "email">): boolean {
  return values.name.trim() !== "" && values.email.trim() !== "" && isValidEmail(values.email);
}

/** The amber hint under the account fields, or none. */
export function accountHint(values: Pick<WizardValues, "name" | "email">): string | undefined {
  if (values.name === "" && values.email === "") return undefined;
  if (canLeaveAccount(values)) return undefined;
  if (values.name.trim() === "" || values.email.trim() === "") return "Введите email и имя, чтобы продолжить.";
  return "Похоже, email указан некорректно.";
}

/** Whether "Дальше" is enabled on `step`. */
export function canAdvance(step: Step, values: WizardValues): boolean {
  switch (step) {
    case "account":
      return canLeaveAccount(values);
    case "resume":
      return filled(values.resumeText) || values.resumeFileName !== "";
    case "profile":
      return filled(values.role);
    case "platforms":
      return values.sites.length > 0;
    case "ready":
      return true;
  }
}

/** Removes a selected site, or appends an unselected one at the end. */
export function toggleSite(sites: string[], id: string): string[] {
  return sites.includes(id) ? sites.filter((s) => s !== id) : [...sites, id];
}

/** "dev-" and up to eight base-36 characters of a random fraction. */
export function localToken(random: () => number = Math.random): string {
  return `dev-${random().toString(36).slice(2, 10)}`;
}

export function sessionName(values: Pick<WizardValues, "name" | "email">): string {
  if (values.name !== "") return values.name;
  const local = values.email.split("@")[0] ?? "";
  return local !== "" ? local : "Гость";
}

/**
 * The site list the finish stores: the chosen ids in their order. Nobody has
 * signed in anywhere yet, so a new site is "disconnected"; a site that the
 * stored list already holds keeps its status (a sign-in made earlier).
 */
export function finishedSites(ids: string[], stored: Platform[]): Platform[] {
  return ids.map((id) => {
    const known = stored.find((site) => isRecord(site) && site.id === id);
    const status = known && typeof known.status === "string" ? known.status : "disconnected";
    return { id, label: PLATFORM_CHOICES.find((c) => c.id === id)?.label ?? id, status };
  });
}

/**
 * Writes résumé, profile, site list and session, in this order, then sends
 * "tq:onboarded". A refused write (storage quota) throws and stops the
 * finish there: what was written stays, nothing after it happens.
 */
export function finishOnboarding(values: WizardValues, nowMs: number = Date.now()): void {
  saveResume({
    ...(values.resumeFileName !== "" ? { filename: values.resumeFileName } : {}),
    text: filled(values.resumeText) ? values.resumeText : `Роль: ${values.role}. Грейд: ${values.grade}.`,
    uploadedAt: new Date(nowMs).toISOString(),
  });
  const profile: StoredProfile = {
    id: `p_${nowMs}`,
    name: `${values.role} · ${values.city}`,
    role: values.role,
    grade: values.grade,
    cities: [values.city],
    salaryFrom: values.salaryFrom,
    remoteOk: values.remoteOk,
    blacklist: [],
  };
  saveProfile(profile);
  savePlatforms(finishedSites(values.sites, loadPlatforms()));
  saveSession({
    email: values.email !== "" ? values.email : WEB_PLACEHOLDER_EMAIL,
    name: sessionName(values),
    token: localToken(),
    createdAt: nowMs,
  });
  try {
    emitPageEvent("tq:onboarded");
  } catch {
    /* the navigation to the agent screen still happens */
  }
}

export type Tone = "scan" | "match" | "writing" | "sent" | "invite";

export interface FeedEvent {
  id: number;
  time: string;
  text: string;
  tone: Tone;
}

export const FEED_TEMPLATES: ReadonlyArray<{ tone: Tone; text: string }> = [
  { tone: "scan", text: "Просканировано hh.ru · 214 новых вакансий" },
  { tone: "match", text: "Senior iOS Engineer · Тинькофф · 92%" },
  { tone: "writing", text: "Пишу письмо под Тинькофф…" },
  { tone: "sent", text: "Отклик отправлен · Тинькофф" },
  { tone: "match", text: "iOS Lead · Авито · 88%" },
  { tone: "writing", text: "Пишу письмо под Авито…" },
  { tone: "sent", text: "Отклик отправлен · Авито" },
  { tone: "scan", text: "Просканировано Хабр Карьера · 57 вакансий" },
  { tone: "match", text: "Mobile Engineer · Ozon · 85%" },
  { tone: "writing", text: "Пишу письмо под Ozon…" },
  { tone: "sent", text: "Отклик отправлен · Ozon" },
  { tone: "invite", text: "Приглашение на собеседование · Авито" },
  { tone: "match", text: "Senior Swift Developer · Яндекс · 90%" },
  { tone: "sent", text: "Отклик отправлен · Яндекс" },
  { tone: "invite", text: "Приглашение на собеседование · Яндекс" },
  { tone: "scan", text: "Просканировано getmatch · 31 вакансия" },
  { tone: "match", text: "iOS Engineer · Самокат · 83%" },
  { tone: "writing", text: "Пишу письмо под Самокат…" },
  { tone: "sent", text: "Отклик отправлен · Самокат" },
];

/** Local hours and minutes, two digits each. */
export function fmtTime(date: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(date.getHours())}:${two(date.getMinutes())}`;
}

export const FEED_ROWS = 7;

export function initialFeed(nowMs: number): FeedEvent[] {
  return FEED_TEMPLATES.slice(0, 5).map((t, i) => ({
    id: i,
    time: fmtTime(new Date(nowMs - (5 - i) * 60_000)),
    text: t.text,
    tone: t.tone,
  }));
}

/** The feed after one tick: the next template appended, the last seven kept. */
export function advanceFeed(feed: FeedEvent[], nowMs: number): FeedEvent[] {
  const lastId = feed.length > 0 ? feed[feed.length - 1]!.id : -1;
  const id = lastId + 1;
  const template = FEED_TEMPLATES[id % FEED_TEMPLATES.length]!;
  return [...feed, { id, time: fmtTime(new Date(nowMs)), text: template.text, tone: template.tone }].slice(-FEED_ROWS);
}
