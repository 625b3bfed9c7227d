// In-page change announcements: a module that wrote the store sends one of
// these names on window, synchronously and without detail; receivers read
// the store again.

export type PageEventName =
  | "tq:onboarded"
  | "tq:profile-switched"
  | "tq:platforms-updated"
  | "tq:daily-sent-updated"
  | "tq:last-event-updated"
  | "tq:agent-log-updated"
  | "tq:interviews-updated"
  | "tq:sign-in-unsaved";

export function emitPageEvent(name: PageEventName): void {
  window.dispatchEvent(new CustomEvent(name));
}

/** Calls `listener` on each `name`; returns the function that stops it. */
export function onPageEvent(name: PageEventName, listener: () => void): () => void {
  const handler = () => listener();
  window.addEventListener(name, handler);
  return () => window.removeEventListener(name, handler);
}
