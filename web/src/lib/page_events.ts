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

/**
 * Like onPageEvent, for a receiver whose redraw costs more than a frame: the first
 * announcement calls `listener` at once, later ones within `ms` of a call call it once
 * when that time is up, so a flood of changes redraws a few times a second.
 */
export function onPageEventAtMost(name: PageEventName, ms: number, listener: () => void): () => void {
  let last = -Infinity;
  let timer: number | undefined;
  const call = () => {
    timer = undefined;
    last = performance.now();
    listener();
  };
  const stop = onPageEvent(name, () => {
    if (timer !== undefined) return;
    const wait = last + ms - performance.now();
    if (wait <= 0) call();
    else timer = window.setTimeout(call, wait);
  });
  return () => {
    stop();
    if (timer !== undefined) window.clearTimeout(timer);
  };
}
