// The agent's output: one AgentEvent JSON object per line on stdout. Nothing
// else may ever reach stdout, so this module is its only writer.

import { without_secrets } from './log.js';

export type AgentEvent =
  | { type: 'scan'; source: string; found: number }
  | { type: 'score'; vacancy: string; match: number }
  | {
      type: 'match';
      vacancy: string;
      company: string;
      salary: string;
      match: number;
      url?: string;
      // The engine's reason for the score.
      reason: string;
    }
  | { type: 'skip'; vacancy: string; reason: string; match: number }
  | { type: 'letter'; vacancy: string; words: number; latencyMs: number }
  | {
      type: 'send';
      vacancy: string;
      at: string;
      dryRun?: boolean;
      // Whether the letter went with the response, and which résumé went.
      letter?: boolean;
      resume?: string;
    }
  | { type: 'wait'; nextRunAt: string; reason?: string }
  | { type: 'invite'; vacancy: string; company: string; at: string }
  | { type: 'auth_required'; platform: string }
  | { type: 'auth_open'; platform: string }
  | { type: 'auth_ok'; platform: string }
  // engine: "up" once the engine answers again after an outage.
  | { type: 'info'; message: string; engine?: 'up' }
  // engine: "down" when the engine stops answering (each time it does).
  | { type: 'error'; message: string; engine?: 'down' };

let stdout_closed = false;

process.stdout.on('error', () => {
  // The client has gone; events have nowhere to go, the work itself may finish.
  stdout_closed = true;
});

// What the page shows of an error: a screenful, not a library's whole call log.
const SCREEN_LINES = 8;
const SCREEN_CHARS = 600;

export function screenful(text: string): string {
  const lines = text.split('\n');
  let out = lines.slice(0, SCREEN_LINES).join('\n');
  if (out.length > SCREEN_CHARS) out = out.slice(0, SCREEN_CHARS);
  return out.length < text.length ? out.trimEnd() + '…' : out;
}

export function emit(event: AgentEvent): void {
  if (stdout_closed) return;
  // JSON.stringify escapes every control character, so the line never holds a raw break.
  // Secrets go before the cut, so no cut leaves a part of one.
  const text = JSON.stringify(event, (key, v: unknown) => {
    if (typeof v !== 'string') return v;
    const shown = without_secrets(v);
    return event.type === 'error' && key === 'message' ? screenful(shown) : shown;
  });
  process.stdout.write(text + '\n');
}

export function emit_error(message: string): void {
  emit({ type: 'error', message });
}

export function emit_info(message: string): void {
  emit({ type: 'info', message });
}
