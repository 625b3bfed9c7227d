// Free log text for people: one line per call on stderr, which the client
// echoes and appends to its log file.

export function log(...parts: unknown[]): void {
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
