// Whether anyone can see the page: WebKit reports a minimised or hidden window
// as a hidden document. While it is hidden the screens' timers wait and the
// repeating animations are paused (the root's data-hidden, see index.css), so
// a window nobody looks at costs nothing.

export function pageSeen(): boolean {
  return document.visibilityState !== "hidden";
}

/**
 * Calls fn every ms while the page is seen and not at all while it is hidden;
 * with `onShow`, once more as soon as it is seen again (a figure that follows
 * the clock, a status that may have changed meanwhile). Returns the stop.
 */
export function everyWhileSeen(fn: () => void, ms: number, opts: { onShow?: boolean } = {}): () => void {
  let timer: number | undefined;
  const run = () => {
    if (timer === undefined) timer = window.setInterval(fn, ms);
  };
  const halt = () => {
    if (timer !== undefined) window.clearInterval(timer);
    timer = undefined;
  };
  const changed = () => {
    if (!pageSeen()) return halt();
    if (timer !== undefined) return;
    if (opts.onShow) fn();
    run();
  };
  if (pageSeen()) run();
  document.addEventListener("visibilitychange", changed);
  return () => {
    document.removeEventListener("visibilitychange", changed);
    halt();
  };
}

/** Marks the root while the page is hidden, for the style sheet to pause what repeats. */
export function markHiddenPage(): void {
  const mark = () => {
    if (pageSeen()) delete document.documentElement.dataset.hidden;
    else document.documentElement.dataset.hidden = "";
  };
  mark();
  document.addEventListener("visibilitychange", mark);
}
