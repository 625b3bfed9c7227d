// Clock helpers and abortable waiting shared by the cycle and the pacing of requests.

export function iso(ms: number = Date.now()): string {
  return new Date(ms).toISOString();
}

export class Stopped extends Error {
  constructor() {
    super('stopped');
  }
}

// Resolves after ms, or rejects with Stopped as soon as the signal fires.
export function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(new Stopped());
      return;
    }
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', on_abort);
      resolve();
    }, ms);
    const on_abort = (): void => {
      clearTimeout(timer);
      reject(new Stopped());
    };
    signal?.addEventListener('abort', on_abort, { once: true });
  });
}
