// Free log text for people: one line per call on stderr, which the client
// echoes and appends to its log file.

let stderr_closed = false;

// Once the client is gone its pipe answers every write with EPIPE, as an
// 'error' event; unhandled, each one would be logged again, for ever.
process.stderr.on('error', () => {
  stderr_closed = true;
});

export function log(...parts: unknown[]): void {
  if (stderr_closed) return;
  const text = parts
    .map((p) => (p instanceof Error ? p.message : typeof p === 'string' ? p : JSON.stringify(p)))
    .join(' ')
    .replace(/[\r\n]+/g, ' ');
  try {
    process.stderr.write(`[agent] ${text}\n`);
  } catch {
    // stderr closed: nothing to tell anyone
  }
}

export function error_text(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}
