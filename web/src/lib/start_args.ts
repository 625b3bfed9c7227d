// The agent's start arguments, built from the stored active profile, its
// résumé, the session and the engine. Also the two résumé readers that feed
// them: highlight lines and technology tags.

import { filled } from "./blank";
import { BACKEND_URL, HH_RU_KEY } from "./config";
import { START_DEFAULTS } from "./shared_facts";
import { loadEngine, loadProfile, loadResume, loadSession } from "./storage";
import type { EngineConfig } from "./types";

export interface StartOptions {
  apply?: boolean;
  cycleIntervalMs?: number;
  maxPerCycle?: number;
  engineOverride?: EngineConfig;
}

export interface StartArgs {
  apiUrl: string;
  sessionToken?: string;
  resume: Record<string, unknown>;
  profile: Record<string, unknown>;
  platforms: string[];
  apply: boolean;
  cycleIntervalMs: number;
  maxPerCycle: number;
  engine: EngineConfig;
}

export const NOT_CONFIGURED = "Профиль или резюме не настроены";

const STACK_TAGS = [
  "Swift",
  "SwiftUI",
  "Objective-C",
  "Kotlin",
  "Java",
  "Android",
  "TypeScript",
  "JavaScript",
  "React",
  "Next.js",
  "Node.js",
  "Python",
  "FastAPI",
  "Django",
  "Go",
  "Rust",
  "C#",
  "Ruby on Rails",
  "PostgreSQL",
  "MySQL",
  "Redis",
  "MongoDB",
  "Kafka",
  "RabbitMQ",
  "AWS",
  "GCP",
  "Azure",
  "Docker",
  "Kubernetes",
  "Terraform",
  "GraphQL",
  "gRPC",
  "WebSockets",
];

// A tag counts only as a whole word: no ASCII letter, digit or underscore
// may touch it on either side ("Java" is not found in "JavaScript").
const STACK_PATTERNS = STACK_TAGS.map((tag) => {
  const literal = tag.replace(/[.*+?^${}()|[\]\\#-]/g, "\\$&");
  return { tag, pattern: new RegExp(`(?:^|[^A-Za-z0-9_])${literal}(?![A-Za-z0-9_])`, "i") };
});

export function extractStack(text: string): string[] {
  return STACK_PATTERNS.filter(({ pattern }) => pattern.test(text)).map(({ tag }) => tag);
}

export function extractHighlights(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line.length >= 25 && line.length <= 219)
    .slice(0, 6);
}

// A blank city would narrow the agent's search to a city named by nothing.
function citiesOf(cities: unknown): unknown {
  return Array.isArray(cities) ? cities.filter(filled) : cities;
}

function withoutMissing(record: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined));
}

/** Throws NOT_CONFIGURED when there is no active profile or no résumé. */
export function buildStartArgs(options: StartOptions = {}): StartArgs {
  const profile = loadProfile();
  const resume = loadResume();
  const session = loadSession();
  if (!profile || !resume) throw new Error(NOT_CONFIGURED);
  const text = typeof resume.text === "string" ? resume.text : "";
  const args: StartArgs = {
    apiUrl: BACKEND_URL,
    sessionToken: session?.token,
    resume: withoutMissing({
      role: profile.role,
      grade: profile.grade,
      cities: citiesOf(profile.cities),
      highlights: extractHighlights(text),
      stack: extractStack(text),
      rawText: resume.text,
    }),
    profile: withoutMissing({
      id: profile.id,
      role: profile.role,
      cities: citiesOf(profile.cities),
      salaryFrom: profile.salaryFrom,
      remoteOk: profile.remoteOk,
      blacklist: profile.blacklist,
    }),
    platforms: [HH_RU_KEY],
    apply: options.apply ?? false,
    cycleIntervalMs: options.cycleIntervalMs ?? START_DEFAULTS.cycleIntervalMs,
    maxPerCycle: options.maxPerCycle ?? START_DEFAULTS.maxPerCycle,
    engine: options.engineOverride ?? loadEngine(),
  };
  return withoutMissing(args as unknown as Record<string, unknown>) as unknown as StartArgs;
}
