// Small records for tests.
import type { StoredProfile, StoredResume } from "../src/lib/types";

export function profile(id: string, fields: Partial<StoredProfile> = {}): StoredProfile {
  return {
    id,
    name: `Profile ${id}`,
    role: "iOS Engineer",
    cities: ["Москва"],
    remoteOk: true,
    blacklist: [],
    ...fields,
  };
}

export function resume(text: string): StoredResume {
  return { text, uploadedAt: "2026-01-01T00:00:00.000Z" };
}

export function put(key: string, value: unknown): void {
  window.localStorage.setItem(key, typeof value === "string" ? value : JSON.stringify(value));
}

export function get(key: string): unknown {
  const text = window.localStorage.getItem(key);
  return text === null ? null : JSON.parse(text);
}

/** Counts the in-page events sent while `fn` runs, by name. */
export function countEvents(names: string[], fn: () => void): Record<string, number> {
  const counts: Record<string, number> = Object.fromEntries(names.map((n) => [n, 0]));
  const handlers = names.map((n) => [n, () => (counts[n] = (counts[n] ?? 0) + 1)] as const);
  for (const [n, h] of handlers) window.addEventListener(n, h);
  try {
    fn();
  } finally {
    for (const [n, h] of handlers) window.removeEventListener(n, h);
  }
  return counts;
}
