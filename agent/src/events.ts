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
  | { type: 'info'; message: string }
  | { type: 'error'; message: string };

let stdout_closed = false;

process.stdout.on('error', () => {
  // The client has gone; events have nowhere to go, the work itself may finish.
  stdout_closed = true;
});

export function emit(event: AgentEvent): void {
  if (stdout_closed) return;
  // JSON.stringify escapes every control character, so the line never holds a raw break.
  const text = JSON.stringify(event, (_key, v: unknown) =>
    typeof v === 'string' ? without_secrets(v) : v,
  );
  process.stdout.write(text + '\n');
}

export function emit_error(message: string): void {
  emit({ type: 'error', message });
}

export function emit_info(message: string): void {
  emit({ type: 'info', message });
}
