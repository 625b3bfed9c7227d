// Test mode with each engine kind, and engine faults: a refusing, hanging or
// garbage-answering engine gives "error" and no letter; test mode never
// sends; one site down does not stop the cycle.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Agent, seam_env, start_message, temp_dir } from './support/agent_process.js';
import { FakeBoard } from './support/fake_board.js';
import type { EngineMode } from './support/fake_engines.js';
import { FakeEngines } from './support/fake_engines.js';
import { FIT_IDS, vacancies } from './support/fixtures.js';

interface Case {
  name: string;
  provider: 'lmstudio_local' | 'ollama_local' | 'varnel_cloud';
  mode: EngineMode;
  sends: boolean;
  kz_down?: boolean;
}

const CASES: Case[] = [
  {
    name: 'LM Studio, test mode',
    provider: 'lmstudio_local',
    mode: 'ok',
    sends: true,
    kz_down: true,
  },
  {
    name: 'LM Studio refusing structured output',
    provider: 'lmstudio_local',
    mode: 'no_structured',
    sends: true,
  },
  { name: 'Ollama, test mode', provider: 'ollama_local', mode: 'ok', sends: true },
  { name: 'backend engine, test mode', provider: 'varnel_cloud', mode: 'ok', sends: true },
  { name: 'engine refuses', provider: 'lmstudio_local', mode: 'refuse', sends: false },
  { name: 'engine hangs', provider: 'ollama_local', mode: 'hang', sends: false },
  { name: 'engine answers garbage', provider: 'lmstudio_local', mode: 'garbage', sends: false },
  { name: 'backend answers garbage', provider: 'varnel_cloud', mode: 'garbage', sends: false },
  {
    name: 'letter with a placeholder',
    provider: 'ollama_local',
    mode: 'placeholder',
    sends: false,
  },
];

async function run_case(c: Case): Promise<void> {
  const board = new FakeBoard(vacancies());
  const engines = new FakeEngines();
  engines.mode = c.mode;
  const board_url = await board.start();
  const engine_url = await engines.start();
  const down = new FakeBoard([]);
  const down_url = await down.start();
  await down.stop(); // a port that refuses connections
  try {
    const dir = temp_dir();
    const storage = temp_dir('tolvo-sessions-');
    const rows = c.kz_down ? { board: board_url, kz: down_url } : { board: board_url };
    const agent = new Agent(
      seam_env(dir, rows, {
        // Short only where the engine hangs; elsewhere a slow machine must not fail the case.
        TOLVO_ENGINE_TIMEOUT_MS: c.mode === 'hang' ? '1500' : '60000',
      }),
    );
    const engine =
      c.provider === 'varnel_cloud'
        ? { providerId: c.provider }
        : { providerId: c.provider, baseUrl: engine_url, model: 'm1' };
    agent.send(
      start_message(storage, {
        apply: false,
        engine,
        apiUrl: engine_url,
        sessionToken: 'tok-123',
        platforms: c.kz_down ? ['hh.kz', 'hh.ru'] : ['hh.ru'],
      }),
    );
    await agent.until_event('wait');
    agent.end_input();
    const exit = await agent.exited;
    assert.equal(exit.code, 0, 'leaves cleanly at the end of input');
    await agent.finish();

    assert.deepEqual(board.applications, [], 'test mode sends nothing');
    const sends = agent.of('send');
    const letters = agent.of('letter');
    if (c.sends) {
      assert.equal(sends.length, FIT_IDS.length);
      assert.ok(sends.every((e) => e.dryRun === true));
      assert.equal(letters.length, FIT_IDS.length);
    } else {
      assert.deepEqual(sends, []);
      assert.deepEqual(letters, []);
      assert.ok(agent.of('error').length > 0, 'an error is reported');
    }
    if (c.kz_down) {
      assert.ok(agent.of('error').some((e) => (e.message as string).startsWith('hh.kz')));
      assert.deepEqual(
        agent.of('scan').map((e) => e.source),
        ['hh.ru'],
      );
    }
    const engine_calls = engines.seen.filter((r) => r.path !== '/');
    if (c.provider === 'ollama_local' && c.mode === 'ok') {
      assert.ok(engine_calls.every((r) => r.path === '/api/chat' && r.body.stream === false));
      assert.ok(engine_calls.some((r) => typeof r.body.format === 'object'));
    }
    if (c.provider === 'varnel_cloud' && c.mode === 'ok') {
      assert.ok(engine_calls.every((r) => r.authorization === 'Bearer tok-123'));
      const score = engine_calls.find((r) => r.path === '/api/v1/score')!;
      assert.deepEqual(Object.keys(score.body), ['profileId', 'resume', 'vacancies', 'provider']);
      const draft = engine_calls.find((r) => r.path === '/api/v1/draft')!;
      assert.deepEqual(Object.keys(draft.body), ['profileId', 'resume', 'vacancy', 'provider']);
    }
    if (c.mode === 'no_structured') {
      assert.ok(engine_calls.some((r) => r.body.response_format === undefined));
    }
  } finally {
    await board.stop();
    await engines.stop();
  }
}

test('engines and test mode', { concurrency: true }, async (t) => {
  await Promise.all(CASES.map((c) => t.test(c.name, () => run_case(c))));
});
