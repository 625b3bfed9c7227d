// The board's guards in live mode: a missing or signed-out session and a
// captcha page give "auth_required" and no response; a sign-in of a moment
// ago that the board refuses in the agent's browser is told as such, not as
// a session to sign in to again; a captcha of the
// board's API leaves the session usable; a 429 is waited out; the rolling
// 24-hour limit and the board's own limit refusal stop responding.

import assert from 'node:assert/strict';
import { utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  Agent,
  seam_env,
  start_message,
  temp_dir,
  write_session,
} from './support/agent_process.js';
import { test_cert } from './support/certs.js';
import { FakeBoard, GOOD_TOKEN } from './support/fake_board.mjs';
import { FakeEngines } from './support/fake_engines.js';
import { FIT_IDS, vacancies } from './support/fixtures.js';

type BoardMode = FakeBoard['mode'];

interface Case {
  name: string;
  // bad: a session signed in long ago that the board no longer takes;
  // other_client: signed in just now, in a client the board tied the session to.
  session: 'good' | 'bad' | 'none' | 'other_client';
  mode?: Partial<BoardMode>;
  sends_in_last_day?: number;
  // Vacancies whose submit click happened just before a kill, and what the board holds.
  applying?: string[];
  held?: string[];
  applications: number;
  check(agent: Agent, board: FakeBoard): void;
}

const CASES: Case[] = [
  {
    name: 'no stored session',
    session: 'none',
    applications: 0,
    check: (a) =>
      assert.deepEqual(a.of('auth_required'), [{ type: 'auth_required', platform: 'hh.ru' }]),
  },
  {
    name: 'signed-out session',
    session: 'bad',
    applications: 0,
    check: (a) => {
      assert.deepEqual(a.of('auth_required'), [{ type: 'auth_required', platform: 'hh.ru' }]);
      assert.deepEqual(a.of('letter'), [], 'no letter drafted for a site it cannot apply to');
    },
  },
  {
    name: 'a fresh sign-in the board refuses in the agent’s browser',
    session: 'other_client',
    applications: 0,
    check: (a) => {
      assert.deepEqual(a.of('auth_required'), [], 'not sent round the same sign-in again');
      const told = a
        .of('error')
        .filter((e) => /не принял вход в браузере агента/.test(e.message as string));
      assert.equal(told.length, 1, a.dump());
      assert.deepEqual(a.of('letter'), []);
    },
  },
  {
    name: 'captcha',
    session: 'good',
    mode: { captcha: true },
    applications: 0,
    check: (a) => {
      assert.deepEqual(a.of('auth_required'), [{ type: 'auth_required', platform: 'hh.ru' }]);
      assert.deepEqual(a.of('send'), []);
    },
  },
  {
    name: 'the API asks for a captcha on every call',
    session: 'good',
    mode: { api: 'always_captcha' },
    applications: FIT_IDS.length,
    check: (a) => {
      assert.deepEqual(a.of('auth_required'), [], 'the session stays usable');
    },
  },
  {
    name: 'the API answers 429 twice',
    session: 'good',
    mode: { api: 'open', too_many: 2 },
    applications: FIT_IDS.length,
    check: (a, board) => {
      const api = board.requests.filter((r) => r.path.startsWith('/api/'));
      assert.ok(api.length >= 3 && api[0]!.path === api[2]!.path, 'retried after each 429');
    },
  },
  {
    name: '199 applications in the last 24 hours',
    session: 'good',
    sends_in_last_day: 199,
    applications: 1,
    check: (a) => {
      assert.equal(a.of('send').length, 1);
      assert.ok(a.of('info').some((e) => /200 откликов за 24 часа/.test(e.message as string)));
    },
  },
  {
    name: 'the board refuses with its limit text',
    session: 'good',
    mode: { limit_after: 1 },
    applications: 1,
    check: (a) => {
      assert.equal(a.of('send').length, 1);
      assert.ok(a.of('skip').some((e) => /лимит откликов/.test(e.reason as string)));
    },
  },
  {
    name: 'a click not yet confirmed when the agent was killed',
    session: 'good',
    applying: ['101'],
    held: ['101'],
    applications: FIT_IDS.length,
    check: (a) => {
      const sends = a.of('send');
      assert.equal(sends.length, FIT_IDS.length, 'the earlier response is reported, the rest sent');
      assert.ok(
        sends.some((e) => e.at === APPLYING_AT && (e.vacancy as string).includes('ООО Альфа')),
      );
    },
  },
  {
    name: 'a hostile response page',
    session: 'good',
    mode: { hostile: true },
    // Only the vacancies answered in the modal or in one click, which never show that page.
    applications: 2,
    check: (a) => {
      const sent = a.of('send').map((e) => e.vacancy as string);
      assert.ok(!sent.some((v) => /ООО Альфа|ООО Письмо/.test(v)), sent.join());
      assert.ok(a.of('skip').some((e) => /ООО Альфа/.test(e.vacancy as string)));
    },
  },
];

const APPLYING_AT = '2026-01-01T10:00:00.000Z';

async function run_case(c: Case): Promise<void> {
  const board = new FakeBoard(test_cert(), { vacancies: vacancies() });
  Object.assign(board.mode, c.mode ?? {});
  const engines = new FakeEngines();
  const board_url = await board.start();
  const engine_url = await engines.start();
  try {
    const storage = temp_dir('tolvo-sessions-');
    if (c.session !== 'none')
      write_session(storage, 'hh.ru', '127.0.0.1', c.session === 'bad' ? 'expired' : GOOD_TOKEN);
    if (c.session === 'bad') {
      const long_ago = new Date(Date.now() - 2 * 3_600_000);
      utimesSync(join(storage, 'auth-hh.ru.json'), long_ago, long_ago);
    }
    if (c.session === 'other_client') {
      board.token_clients.set(
        GOOD_TOKEN,
        'Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0',
      );
    }
    for (const id of c.held ?? []) board.take(board.vacancy(id)!, 'r-1', 'раньше');
    if (c.sends_in_last_day || c.applying) {
      const now = Date.now();
      const sends = Array.from({ length: c.sends_in_last_day ?? 0 }, (_, i) =>
        new Date(now - 3_600_000 - i * 60_000).toISOString(),
      );
      sends.push(new Date(now - 25 * 3_600_000).toISOString()); // outside the window
      const vacancies = Object.fromEntries(
        (c.applying ?? []).map((id) => [
          `hh:${id}`,
          { status: 'applying', title: id, match: 0.9, at: APPLYING_AT },
        ]),
      );
      writeFileSync(
        join(storage, 'agent-state.json'),
        JSON.stringify({ version: 1, vacancies, sends, invites: {}, authBlocked: {} }),
      );
    }
    const agent = new Agent(seam_env(temp_dir(), { board: board_url }));
    agent.send(
      start_message(storage, {
        apply: true,
        engine: { providerId: 'lmstudio_local', baseUrl: engine_url, model: 'm1' },
      }),
    );
    await agent.until_event('wait');
    await agent.finish();
    assert.equal(board.applications.length, c.applications);
    c.check(agent, board);
  } finally {
    await board.stop();
    await engines.stop();
  }
}

// Three at a time: each case runs its own browser.
test('board guards in live mode', { concurrency: 3 }, async (t) => {
  await Promise.all(CASES.map((c) => t.test(c.name, () => run_case(c))));
});
