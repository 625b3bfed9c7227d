// "connect" and "auth_start" against the fake site: the stored session's
// state is reported (judged by the board's session cookie and login form, so
// a valid session that stays on the sign-in address is still signed in), and a
// finished sign-in writes the storage-state file in the client's exact format.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Agent, seam_env, temp_dir, write_session } from './support/agent_process.js';
import { test_cert } from './support/certs.js';
import { FakeBoard, GOOD_TOKEN } from './support/fake_board.mjs';

let board: FakeBoard;
let board_url: string;
let other_url: string;

before(async () => {
  board = new FakeBoard(test_cert());
  board_url = await board.start();
  other_url = `https://localhost:${board.port()}`;
});

after(() => board.stop());

// The client's layout, written independently: pretty JSON with two spaces,
// whole numbers of `expires` with ".0".
function client_layout(state: unknown): string {
  return JSON.stringify(state, null, 2).replace(/("expires": -?\d+)(,?)$/gm, '$1.0$2');
}

test('connect reports whether the stored session is signed in', async () => {
  const storage = temp_dir('tolvo-sessions-');
  write_session(storage, 'hh.ru', '127.0.0.1', GOOD_TOKEN);
  write_session(storage, 'hh.kz', '127.0.0.1', 'refused-by-the-board');
  write_session(storage, 'habr', 'localhost', 'stale');
  const agent = new Agent(seam_env(temp_dir(), { board: board_url, other: other_url }));
  const cases: [string, string, boolean][] = [
    ['hh.ru', 'auth_ok', false],
    ['hh.ru', 'auth_ok', true], // the board keeps the signed-in user on its sign-in address
    ['hh.kz', 'auth_required', false],
    ['hh.kz', 'auth_required', true],
    ['habr', 'auth_required', false],
    ['linkedin', 'auth_required', false], // no file at all
  ];
  for (const [platform, expected, stays] of cases) {
    board.mode.login_stays = stays;
    const before_count = agent.events.length;
    agent.send({ kind: 'connect', platform, storageDir: storage });
    await agent.until((evs) => evs.length > before_count, `answer for ${platform}`);
    assert.deepEqual(agent.events.at(-1), { type: expected, platform }, `${platform}, ${stays}`);
  }
  board.mode.login_stays = false;
  agent.send({ kind: 'connect', platform: 'HH', storageDir: storage });
  await agent.until((evs) => evs.at(-1)?.type === 'error', 'error for an unknown key');
  await agent.finish();

  // Without the test certificate the fake site's https is not trusted.
  const env = seam_env(temp_dir(), { board: board_url, other: other_url });
  delete env.TOLVO_TRUST_CERT;
  const untrusting = new Agent(env);
  untrusting.send({ kind: 'connect', platform: 'hh.ru', storageDir: storage });
  await untrusting.until((evs) => evs.length > 0, 'an answer without the certificate');
  assert.equal(untrusting.events[0]!.type, 'error');
  await untrusting.finish();
});

test('auth_start opens a tab per site and writes storage-state files in the client format', async () => {
  board.mode.auto_sign_in = true;
  const storage = temp_dir('tolvo-sessions-');
  const agent = new Agent(seam_env(temp_dir(), { board: board_url, other: other_url }));
  agent.send({ kind: 'auth_start', platforms: ['hh.ru', 'habr'], storageDir: storage });
  await agent.until((evs) => evs.filter((e) => e.type === 'auth_ok').length === 2, 'two sign-ins');
  for (const platform of ['hh.ru', 'habr']) {
    const mine = agent.events.filter((e) => e.platform === platform).map((e) => e.type);
    assert.deepEqual(mine, ['auth_open', 'auth_ok']);
  }
  const expect_host: Record<string, string> = { 'hh.ru': '127.0.0.1', habr: 'localhost' };
  for (const [key, host] of Object.entries(expect_host)) {
    const text = readFileSync(join(storage, `auth-${key}.json`), 'utf8');
    const state = JSON.parse(text) as { cookies: Record<string, unknown>[]; origins: unknown[] };
    assert.equal(text, client_layout(state));
    assert.deepEqual(state.origins, []);
    assert.deepEqual(state.cookies.map((c) => c.name).sort(), ['_xsrf', 'hhtoken', 'hhuid']);
    for (const c of state.cookies) {
      assert.deepEqual(Object.keys(c), [
        'name',
        'value',
        'domain',
        'path',
        'expires',
        'httpOnly',
        'secure',
        'sameSite',
      ]);
      assert.equal(c.domain, host, "only the site's own cookies");
      assert.ok(['Lax', 'Strict', 'None'].includes(c.sameSite as string));
    }
    const token = state.cookies.find((c) => c.name === 'hhtoken')!;
    assert.equal(token.value, GOOD_TOKEN);
    assert.equal(token.httpOnly, true);
    assert.equal(token.secure, true);
    assert.ok((token.expires as number) > Date.now() / 1000);
    const uid = state.cookies.find((c) => c.name === 'hhuid')!;
    assert.equal(uid.expires, -1);
    assert.match(text, /"expires": -1\.0,/);
  }
  // The written session is signed in for the agent itself.
  agent.send({ kind: 'connect', platform: 'hh.ru', storageDir: storage });
  await agent.until(
    (evs) => evs.at(-1)?.type === 'auth_ok' && evs.length === 5,
    'connect after sign-in',
  );
  await agent.finish();
});
