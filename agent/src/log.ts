// Free log text for people: one line per call on stderr, which the client
// echoes and appends to its log file.

let stderr_closed = false;

// Values handed to the agent that no log line or event may show (the session token, an
// engine's API key): a library's error or a server's reply may quote them.
const secrets = new Set<string>();

export function keep_secret(value: string | null | undefined): void {
  if (typeof value === 'string' && value.length >= 4) secrets.add(value);
}

export function without_secrets(text: string): string {
  let out = text;
  for (const s of secrets) if (out.includes(s)) out = out.split(s).join('***');
  return out;
}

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
    process.stderr.write(`[agent] ${without_secrets(text)}\n`);
  } catch {
    // stderr closed: nothing to tell anyone
  }
}

export function error_text(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}
