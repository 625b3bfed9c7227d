// Free log text for people: one line per call on stderr, which the client
// echoes and appends to its log file.

let stderr_closed = false;

// Values no log line or event may show (the session token, an engine's API
// key, the job sites' cookies): a library's error or a server's reply may
// quote them, escaped for JSON or encoded for a URL, or cut short.
const secrets = new Set<string>();
// Every written form of every secret, longest first, so no longer form is half-replaced.
let forms: string[] = [];
const MASK = '***';
// A cut-off secret is hidden from this many of its first characters on.
const PREFIX_SHOWN = 6;

function json_escaped(v: string): string[] {
  const once = JSON.stringify(v).slice(1, -1);
  const ascii = once.replace(
    /[^\x00-\x7f]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`,
  );
  return [once, ascii, JSON.stringify(once).slice(1, -1)];
}

function url_encoded(v: string): string[] {
  const out = [encodeURIComponent(v), encodeURI(v), new URLSearchParams({ v }).toString().slice(2)];
  return [...out, ...out.map((e) => e.replace(/%[0-9A-F]{2}/g, (h) => h.toLowerCase()))];
}

export function forms_of(value: string): string[] {
  const all = new Set<string>();
  for (const u of [value, ...url_encoded(value)])
    for (const f of [u, ...json_escaped(u)]) all.add(f);
  return [...all];
}

export function keep_secret(value: string | null | undefined): void {
  if (typeof value !== 'string' || value.length < 4 || secrets.has(value)) return;
  secrets.add(value);
  forms = [...new Set([...forms, ...forms_of(value)])].sort((x, y) => y.length - x.length);
}

// A secret cut short where a text was clipped ("…") or ends: its first
// characters, at least PREFIX_SHOWN of them, right before that point.
function without_cut_secret(text: string): string {
  let out = text;
  const ends = [out.length];
  for (let i = out.indexOf('…'); i >= 0; i = out.indexOf('…', i + 1)) ends.push(i);
  for (const end of ends.sort((x, y) => y - x)) {
    for (const f of forms) {
      if (f.length <= PREFIX_SHOWN) continue;
      const head = f.slice(0, PREFIX_SHOWN);
      let at = out.indexOf(head, Math.max(0, end - f.length + 1));
      while (at >= 0 && at + PREFIX_SHOWN <= end && out.slice(at, end) !== f.slice(0, end - at)) {
        at = out.indexOf(head, at + 1);
      }
      if (at >= 0 && at + PREFIX_SHOWN <= end) {
        out = out.slice(0, at) + MASK + out.slice(end);
        break;
      }
    }
  }
  return out;
}

export function without_secrets(text: string): string {
  if (forms.length === 0) return text;
  let out = text;
  for (const f of forms) if (out.includes(f)) out = out.split(f).join(MASK);
  return without_cut_secret(out);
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
