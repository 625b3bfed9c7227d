// The scripted agent that stands in for the real one in a plain browser
// (development outside the shell): 146 sample events, played one by one.

import type { AgentEvent } from "./types";

const SOURCES: Array<[string, number]> = [
  ["hh.ru", 184],
  ["Хабр Карьера", 47],
  ["LinkedIn", 62],
  ["SuperJob", 29],
  ["Telegram-каналы", 18],
];

const ROLES = [
  "iOS Engineer",
  "Senior iOS Developer",
  "Mobile Lead",
  "Swift Developer",
  "iOS Tech Lead",
  "Staff iOS Engineer",
  "Middle+ iOS Developer",
  "iOS Platform Engineer",
  "Lead Mobile Engineer",
  "iOS Developer (SwiftUI)",
];

const COMPANIES: Array<[string, string]> = [
  ["Яндекс", "hh.ru"],
  ["Тинькофф", "hh.ru"],
  ["Авито", "Хабр Карьера"],
  ["Ozon", "hh.ru"],
  ["Самокат", "LinkedIn"],
  ["Kaspersky", "SuperJob"],
  ["VK", "hh.ru"],
  ["Сбер", "Хабр Карьера"],
  ["Wildberries", "LinkedIn"],
  ["2ГИС", "Telegram-каналы"],
];

interface SampleVacancy {
  role: string;
  company: string;
  salary: string;
  source: string;
}

/** The 50 sample vacancies, each role paired with companies in turn. */
export const SAMPLE_VACANCIES: SampleVacancy[] = Array.from({ length: 50 }, (_, i) => {
  const [company, source] = COMPANIES[(i * 3) % COMPANIES.length]!;
  const low = 250 + ((i * 37) % 200);
  return {
    role: ROLES[i % ROLES.length]!,
    company,
    salary: `${low} 000 – ${low + 100} 000 ₽`,
    source,
  };
});

const SKIP_REASONS = [
  "нет удалёнки, только офис",
  "зарплата ниже порога",
  "стек не совпадает",
  "нужен релокейт",
  "грейд ниже ожидаемого",
];

const SKIP_AT = new Set([3, 11, 19, 28, 36, 45]);
const SCORE_ONLY_AT = new Set([5, 22, 39]);
const INVITE_AT = new Set([2, 9, 18, 40]);
const MINUTE = 60_000;

function wholeBelow(n: number): number {
  return Math.floor(Math.random() * n);
}

export function buildMockSequence(): AgentEvent[] {
  const now = Date.now();
  const at = (ms: number) => new Date(now + ms).toISOString();
  const events: AgentEvent[] = SOURCES.map(([source, found]) => ({ type: "scan", source, found }));
  events.push({ type: "info", message: "Нашли вакансии, начинаем оценку" });
  events.push({ type: "score", vacancy: "Android Developer · МТС", match: 0.41 });
  events.push({ type: "score", vacancy: "Flutter Developer · Лента", match: 0.32 });

  SAMPLE_VACANCIES.forEach((sample, pos) => {
    const vacancy = `${sample.role} · ${sample.company}`;
    if (SKIP_AT.has(pos)) {
      const match = 0.45 + Math.random() * 0.2;
      events.push({ type: "skip", vacancy, reason: SKIP_REASONS[pos % 5]!, match });
      return;
    }
    if (SCORE_ONLY_AT.has(pos)) {
      events.push({ type: "score", vacancy, match: 0.72 + Math.random() * 0.26 });
      return;
    }
    events.push({
      type: "match",
      vacancy,
      company: sample.company,
      salary: sample.salary,
      match: Math.round((0.72 + Math.random() * 0.26) * 100) / 100,
      url: `https://hh.ru/vacancy/${100000 + pos}`,
    });
    events.push({
      type: "letter",
      vacancy,
      words: 160 + wholeBelow(80),
      latencyMs: 600 + wholeBelow(700),
    });
    events.push({ type: "send", vacancy, at: at(pos * MINUTE), dryRun: true });
    if (INVITE_AT.has(pos)) {
      events.push({
        type: "invite",
        vacancy,
        company: sample.company,
        at: at(pos * MINUTE + 12 * MINUTE),
      });
    }
  });

  events.push({ type: "info", message: "Цикл завершён, отклики отправлены" });
  events.push({ type: "wait", nextRunAt: at(4 * MINUTE), reason: "пауза между циклами" });
  return events;
}

/** Plays a fresh sequence into `deliver`; returns the function that stops it. */
export function playMockSequence(deliver: (event: AgentEvent) => void): () => void {
  const events = buildMockSequence();
  let next = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    const event = events[next++];
    if (event === undefined) return;
    // Schedule first, so a subscriber that throws does not end the sequence.
    if (next < events.length) timer = setTimeout(step, 400 + wholeBelow(400));
    deliver(event);
  };
  timer = setTimeout(step, 500);
  return () => clearTimeout(timer);
}
