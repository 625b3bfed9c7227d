// Runs the built agent (dist/index.js) as a real child with piped streams,
// checks that every stdout line is one well-formed event, and lets tests
// wait for events.

import { spawn } from 'node:child_process';
import type { ChildProcessWithoutNullStreams } from 'node:child_process';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test_cert } from './certs.js';

const here = dirname(fileURLToPath(import.meta.url));
// build-tests/tests/support -> agent/
export const AGENT_DIR = resolve(here, '..', '..', '..');
export const AGENT_ENTRY = join(AGENT_DIR, 'dist', 'index.js');

export type Event = Record<string, unknown> & { type: string };

const MEMBERS: Record<string, Record<string, string>> = {
  scan: { source: 'string', found: 'number' },
  score: { vacancy: 'string', match: 'number' },
  match: {
    vacancy: 'string',
    company: 'string',
    salary: 'string',
    match: 'number',
    url: 'string?',
    reason: 'string',
  },
  skip: { vacancy: 'string', reason: 'string', match: 'number' },
  letter: { vacancy: 'string', words: 'number', latencyMs: 'number' },
  send: {
    vacancy: 'string',
    at: 'string',
    dryRun: 'boolean?',
    letter: 'boolean?',
    resume: 'string?',
  },
  wait: { nextRunAt: 'string', reason: 'string?' },
  invite: { vacancy: 'string', company: 'string', at: 'string' },
  auth_required: { platform: 'string' },
  auth_open: { platform: 'string' },
  auth_ok: { platform: 'string' },
  info: { message: 'string', engine: 'string?' },
  error: { message: 'string', engine: 'string?' },
};

export function check_event_line(line: string): Event {
  const ev = JSON.parse(line) as Event;
  assert.equal(typeof ev, 'object');
  const members = MEMBERS[ev.type];
  assert.ok(members, `unknown event type in ${line}`);
  for (const key of Object.keys(ev)) {
    assert.ok(key === 'type' || key in members, `unexpected member ${key} in ${line}`);
  }
  for (const [key, kind] of Object.entries(members)) {
    const optional = kind.endsWith('?');
    const v = ev[key];
    if (v === undefined && optional) continue;
    assert.equal(typeof v, kind.replace('?', ''), `member ${key} of ${line}`);
  }
  if (ev.type === 'score' || ev.type === 'match') {
    assert.ok((ev.match as number) >= 0 && (ev.match as number) <= 1);
  }
  for (const key of ['at', 'nextRunAt']) {
    if (typeof ev[key] === 'string')
      assert.ok(Number.isFinite(Date.parse(ev[key] as string)), line);
  }
  return ev;
}

export class Agent {
  events: Event[] = [];
  stderr = '';
  readonly child: ChildProcessWithoutNullStreams;
  readonly exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  private waiters: (() => void)[] = [];
  private bad_lines: string[] = [];

  constructor(env: Record<string, string>) {
    this.child = spawn(process.execPath, [AGENT_ENTRY], {
      cwd: AGENT_DIR,
      env: { ...process.env, FORCE_COLOR: '0', TOLVO_HEADLESS: '1', ...env },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    let buf = '';
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk: string) => {
      buf += chunk;
      let i: number;
      while ((i = buf.indexOf('\n')) >= 0) {
        const line = buf.slice(0, i);
        buf = buf.slice(i + 1);
        try {
          this.events.push(check_event_line(line));
        } catch (e) {
          this.bad_lines.push(`${line} (${(e as Error).message})`);
        }
        for (const w of this.waiters.splice(0)) w();
      }
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (c: string) => (this.stderr += c));
    this.exited = new Promise((r) => this.child.on('exit', (code, signal) => r({ code, signal })));
    this.exited.then(() => {
      if (buf !== '') this.bad_lines.push(`unterminated: ${buf}`);
      for (const w of this.waiters.splice(0)) w();
    });
  }

  send(value: unknown): void {
    this.child.stdin.write(typeof value === 'string' ? value + '\n' : JSON.stringify(value) + '\n');
  }

  end_input(): void {
    this.child.stdin.end();
  }

  of(type: string): Event[] {
    return this.events.filter((e) => e.type === type);
  }

  // Waits until pred holds for the events so far; fails when the agent exits
  // first or nothing happens for a long time (a hang, not a speed check).
  async until(pred: (events: Event[]) => boolean, what: string, limit_ms = 300_000): Promise<void> {
    const deadline = Date.now() + limit_ms;
    let exited = false;
    void this.exited.then(() => (exited = true));
    while (!pred(this.events)) {
      if (exited)
        assert.fail(`agent exited before ${what}; events: ${this.dump()}\n${this.stderr}`);
      if (Date.now() > deadline) assert.fail(`no ${what}; events: ${this.dump()}\n${this.stderr}`);
      await new Promise<void>((r) => {
        const t = setTimeout(r, 500);
        this.waiters.push(() => {
          clearTimeout(t);
          r();
        });
      });
    }
  }

  async until_event(type: string, what = type): Promise<Event> {
    await this.until((evs) => evs.some((e) => e.type === type), what);
    return this.of(type)[0]!;
  }

  dump(): string {
    return this.events.map((e) => JSON.stringify(e)).join('\n');
  }

  // Every stdout line so far was one valid event.
  assert_clean_stdout(): void {
    assert.deepEqual(this.bad_lines, [], 'stdout lines that are not events');
  }

  async finish(): Promise<void> {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGKILL');
    await this.exited;
    this.assert_clean_stdout();
  }
}

export interface Rows {
  board: string; // origin of the fake board for "hh" and the Russian site
  kz?: string; // origin for the Kazakh site
  other?: string; // origin for habr, linkedin and superjob
}

export function write_job_sites(dir: string, rows: Rows): string {
  const host = (origin: string): string => new URL(origin).hostname;
  const kz = rows.kz ?? rows.board;
  const other = rows.other ?? rows.board;
  const table = [
    { key: 'hh', window_label: 'auth-hh', origin: rows.board, path: '/account/login', api: true },
    {
      key: 'hh.ru',
      window_label: 'auth-hh',
      origin: rows.board,
      path: '/account/login',
      api: true,
    },
    { key: 'hh.kz', window_label: 'auth-hhkz', origin: kz, path: '/account/login', api: true },
    { key: 'habr', window_label: 'auth-habr', origin: other, path: '/users/sign_in', api: false },
    { key: 'linkedin', window_label: 'auth-linkedin', origin: other, path: '/login', api: false },
    { key: 'superjob', window_label: 'auth-sj', origin: other, path: '/auth/', api: false },
  ].map((r) => ({
    key: r.key,
    window_label: r.window_label,
    sign_in_url: r.origin + r.path,
    success_suffixes: [host(r.origin)],
    cookie_domains: [host(r.origin)],
    ...(r.api ? { api_url: r.origin + '/api' } : {}),
  }));
  const path = join(dir, 'job-sites.json');
  writeFileSync(path, JSON.stringify(table, null, 2));
  return path;
}

export function temp_dir(prefix = 'tolvo-agent-'): string {
  return mkdtempSync(join(tmpdir(), prefix));
}

export function seam_env(
  dir: string,
  rows: Rows,
  extra: Record<string, string> = {},
): Record<string, string> {
  return {
    TOLVO_JOB_SITES: write_job_sites(dir, rows),
    TOLVO_TRUST_CERT: test_cert().cert_path,
    ...extra,
  };
}

export function write_session(
  storage_dir: string,
  key: string,
  domain: string,
  token: string,
): void {
  const cookie = {
    name: 'hhtoken',
    value: token,
    domain,
    path: '/',
    expires: -1,
    httpOnly: true,
    secure: true,
    sameSite: 'Lax',
  };
  writeFileSync(
    join(storage_dir, `auth-${key}.json`),
    JSON.stringify({ cookies: [cookie], origins: [] }, null, 2),
  );
}

export function start_message(
  storage_dir: string,
  over: Record<string, unknown> = {},
): Record<string, unknown> {
  return {
    apiUrl: 'http://127.0.0.1:9',
    apply: false,
    cycleIntervalMs: 600000,
    engine: null,
    kind: 'start',
    maxPerCycle: 8,
    platforms: ['hh.ru'],
    profile: {
      blacklist: ['Плохая Компания'],
      cities: ['Москва'],
      id: 'p_1',
      remoteOk: false,
      role: 'Python-разработчик',
      salaryFrom: 150000,
    },
    resume: {
      cities: ['Москва'],
      grade: 'senior',
      highlights: ['Пять лет пишу серверные сервисы на Python'],
      rawText: 'Иван Петров. Python-разработчик, пять лет опыта: FastAPI, PostgreSQL, Kafka.',
      role: 'Python-разработчик',
      stack: ['Python', 'FastAPI', 'PostgreSQL', 'Kafka'],
    },
    sessionToken: null,
    storageDir: storage_dir,
    ...over,
  };
}
