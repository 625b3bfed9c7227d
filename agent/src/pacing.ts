// Requests to one job site are spaced at least a second apart, plus a random
// jitter, whoever makes them (API calls, page loads, form submissions).

import { sleep } from './time.js';

export const MIN_GAP_MS = 1000;
const JITTER_MS = 700;

export class Pacer {
  private last = 0;

  async wait(signal?: AbortSignal): Promise<void> {
    const gap = MIN_GAP_MS + Math.floor(Math.random() * JITTER_MS);
    const due = this.last + gap;
    const now = Date.now();
    if (due > now) await sleep(due - now, signal);
    this.last = Date.now();
  }
}
