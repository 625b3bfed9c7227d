// Entry of the agent: reads SidecarCommand lines on stdin, prints AgentEvent
// lines on stdout, logs on stderr. At the end of stdin it lets the current
// step finish and exits; it may also be killed at any moment.

import { createInterface } from 'node:readline';
import { emit_error, emit_info } from './events.js';
import type { BrowserSetup } from './browser.js';
import { parse_command } from './commands.js';
import type { SidecarCommand } from './commands.js';
import { set_trust } from './http_client.js';
import { load_job_sites } from './job_sites.js';
import { error_text, keep_secret, log } from './log.js';
import { Run } from './run.js';
import { auth_start, connect } from './sign_in.js';
import { load_trust } from './trust.js';

// Whatever a library prints must not reach stdout, which carries events only.
console.log = console.error;
console.info = console.error;
console.debug = console.error;

let setup: BrowserSetup;
try {
  const sites = load_job_sites();
  setup = { sites, trust: load_trust(sites) };
  set_trust(setup.trust);
} catch (e) {
  log(error_text(e));
  emit_error(error_text(e));
  process.exit(1);
}

let run: { control: AbortController; done: Promise<void> } | null = null;
const tasks = new Set<Promise<void>>();
const session_stop = new AbortController();

function track(p: Promise<void>): void {
  const t = p
    .catch((e) => {
      log('task failed:', e);
      emit_error(`внутренняя ошибка агента: ${error_text(e)}`);
    })
    .finally(() => tasks.delete(t));
  tasks.add(t);
}

async function stop_run(): Promise<void> {
  if (!run) return;
  const r = run;
  run = null;
  r.control.abort();
  await r.done;
}

function handle(cmd: SidecarCommand): void {
  switch (cmd.kind) {
    case 'start': {
      keep_secret(cmd.sessionToken);
      keep_secret(cmd.engine?.apiKey);
      const previous = run;
      const control = new AbortController();
      const done = (async () => {
        if (previous) {
          previous.control.abort();
          await previous.done;
        }
        await new Run(cmd, setup, control.signal).run();
      })().catch((e) => {
        log('run failed:', e);
        emit_error(`внутренняя ошибка агента: ${error_text(e)}`);
      });
      run = { control, done };
      track(done);
      return;
    }
    case 'pause':
      // A kill follows at once; stopping here only spares work if it is late.
      emit_info('Пауза');
      track(stop_run());
      return;
    case 'connect':
      track(connect(setup, cmd.platform, cmd.storageDir));
      return;
    case 'auth_start':
      track(auth_start(setup, cmd.platforms, cmd.storageDir, session_stop.signal));
      return;
  }
}

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });

lines.on('line', (line) => {
  const text = line.trim();
  if (text === '') return;
  let parsed;
  try {
    parsed = parse_command(text);
  } catch (e) {
    parsed = { ok: false as const, error: error_text(e) };
  }
  if (!parsed.ok) {
    // The line may carry the token or a key: the reason names the member, never a value.
    log(`bad command line: ${parsed.error}`);
    emit_error(`неверная команда: ${parsed.error}`);
    return;
  }
  handle(parsed.command);
});

lines.on('close', () => {
  // The client has gone: let the current step finish, then leave.
  log('stdin closed, finishing');
  session_stop.abort();
  void (async () => {
    await stop_run();
    while (tasks.size > 0) await Promise.allSettled([...tasks]);
    process.exit(0);
  })();
});

process.on('uncaughtException', (e) => {
  log('uncaught:', e);
  emit_error(`внутренняя ошибка агента: ${error_text(e)}`);
});
process.on('unhandledRejection', (e) => {
  log('unhandled rejection:', e);
});
