// Test mode with each engine kind, and engine faults: a refusing, hanging or
// garbage-answering engine gives "error" and no letter; an engine that is not
// there is told once, naming it, its address and what to do, before any board
// page is loaded; one that stops answering is told each time, and its return
// once, and the vacancy it left is not passed over; without a model
// named, the server's first chat model is used; Ollama gets a context large
// enough for the prompt; test mode never sends; one site down does not stop
// the cycle.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Agent, seam_env, start_message, temp_dir } from './support/agent_process.js';
import { test_cert } from './support/certs.js';
import { FakeBoard } from './support/fake_board.mjs';
import type { EngineMode } from './support/fake_engines.js';
import { FakeEngines, FIRST_CHAT_MODEL } from './support/fake_engines.js';
import { DRY_RUN_IDS, vacancies } from './support/fixtures.js';

interface Case {
  name: string;
  provider: 'lmstudio_local' | 'ollama_local' | 'varnel_cloud';
  mode: EngineMode;
  sends: boolean;
  kz_down?: boolean;
  no_model?: boolean;
  engine_down?: boolean;
  letter_rejected?: boolean;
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
  {
    name: 'Ollama without a model named',
    provider: 'ollama_local',
    mode: 'ok',
    sends: true,
    no_model: true,
  },
  {
    name: 'Ollama not running',
    provider: 'ollama_local',
    mode: 'ok',
    sends: false,
    engine_down: true,
  },
  { name: 'backend engine, test mode', provider: 'varnel_cloud', mode: 'ok', sends: true },
  { name: 'engine refuses', provider: 'lmstudio_local', mode: 'refuse', sends: false },
  { name: 'engine hangs', provider: 'ollama_local', mode: 'hang', sends: false },
  { name: 'engine answers garbage', provider: 'lmstudio_local', mode: 'garbage', sends: false },
  { name: 'backend answers garbage', provider: 'varnel_cloud', mode: 'garbage', sends: false },
  { name: 'backend quotes the token', provider: 'varnel_cloud', mode: 'quote_token', sends: false },
  {
    name: 'letter with a placeholder',
    provider: 'ollama_local',
    mode: 'placeholder',
    sends: false,
    letter_rejected: true,
  },
];

async function run_case(c: Case): Promise<void> {
  const board = new FakeBoard(test_cert(), { vacancies: vacancies() });
  const engines = new FakeEngines();
  engines.mode = c.mode;
  const board_url = await board.start();
  const down = new FakeBoard(test_cert());
  const down_url = await down.start();
  await down.stop(); // a port that refuses connections
  const engine_url = c.engine_down ? down_url.replace('https:', 'http:') : await engines.start();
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
        : { providerId: c.provider, baseUrl: engine_url, ...(c.no_model ? {} : { model: 'm1' }) };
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
      assert.equal(sends.length, DRY_RUN_IDS.length);
      assert.deepEqual(agent.of('auth_required'), [], 'no session needed to search');
      assert.ok(sends.every((e) => e.dryRun === true));
      assert.equal(letters.length, DRY_RUN_IDS.length);
    } else {
      assert.deepEqual(sends, []);
      assert.deepEqual(letters, []);
      if (c.letter_rejected) {
        // Drafted twice, then skipped with the reason; the engine did answer.
        const skips = agent
          .of('skip')
          .filter((e) => /письмо не прошло проверку/.test(e.reason as string));
        assert.equal(skips.length, DRY_RUN_IDS.length);
        assert.deepEqual(agent.of('error'), []);
      } else {
        assert.ok(agent.of('error').length > 0, 'an error is reported');
      }
    }
    if (c.kz_down) {
      // In words a user reads; the browser's own text stays in the log.
      assert.ok(
        agent
          .of('error')
          .some(
            (e) => e.message === 'hh.kz: страница поиска не открылась: сайт отказал в соединении',
          ),
        agent.dump(),
      );
      assert.match(agent.stderr, /ERR_CONNECTION_REFUSED/);
      assert.deepEqual(
        agent.of('scan').map((e) => e.source),
        ['hh.ru'],
      );
    }
    // The session token reaches the backend and nothing else: no log line, no event.
    assert.ok(!agent.stderr.includes('tok-123'), agent.stderr);
    assert.ok(!agent.dump().includes('tok-123'), agent.dump());
    if (c.mode === 'quote_token') {
      assert.ok(
        agent.of('error').some((e) => (e.message as string).includes('not accepted: Bearer ***')),
      );
    }
    const engine_calls = engines.seen.filter((r) => r.path !== '/');
    const chats = engine_calls.filter((r) => r.path === '/api/chat');
    if (c.provider === 'ollama_local' && c.mode === 'ok' && !c.engine_down) {
      assert.ok(chats.length > 0 && chats.every((r) => r.body.stream === false));
      assert.ok(chats.some((r) => typeof r.body.format === 'object'));
      for (const r of chats) {
        const prompt = (r.body.messages as { content: string }[]).map((m) => m.content).join('');
        const ctx = (r.body.options as { num_ctx?: number }).num_ctx ?? 0;
        assert.ok(ctx >= prompt.length / 2, `num_ctx ${ctx} for ${prompt.length} characters`);
      }
      const model = c.no_model ? FIRST_CHAT_MODEL : 'm1';
      assert.ok(
        chats.every((r) => r.body.model === model),
        'the model',
      );
    }
    if (c.engine_down) {
      const told = agent.of('error').filter((e) => /Ollama/.test(e.message as string));
      assert.equal(told.length, 1, 'told once');
      assert.equal(told[0]!.engine, 'down');
      assert.deepEqual(board.requests, [], 'no board page loaded for nothing');
      assert.ok((told[0]!.message as string).includes(engine_url));
      assert.match(
        told[0]!.message as string,
        /Запустите его или выберите другой движок в Настройках/,
      );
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

// Three at a time: each case runs its own browser.
test('engines and test mode', { concurrency: 3 }, async (t) => {
  await Promise.all(CASES.map((c) => t.test(c.name, () => run_case(c))));
});

test('an engine that stops twice in a run is told each time, and its return once', async () => {
  const board = new FakeBoard(test_cert(), { vacancies: vacancies() });
  const engines = new FakeEngines();
  const board_url = await board.start();
  const engine_url = await engines.start();
  const port = Number(new URL(engine_url).port);
  try {
    const agent = new Agent(seam_env(temp_dir(), { board: board_url }));
    // The first fitting vacancy is scored and drafted, then the engine stops.
    engines.stop_after_chats = 2;
    agent.send(
      start_message(temp_dir('tolvo-sessions-'), {
        engine: { providerId: 'ollama_local', baseUrl: engine_url, model: 'm1' },
        cycleIntervalMs: 30_000,
      }),
    );
    const downs = () => agent.events.filter((e) => e.type === 'error' && e.engine === 'down');
    await agent.until(() => downs().length === 1, 'the first outage told');
    const pages = board.requests.length;
    await agent.until_event('wait');
    // Started again before the next cycle: it answers, and stops once more.
    engines.stop_after_chats = engines.chats + 2;
    await engines.start(port);
    await agent.until(() => downs().length === 2, 'the second outage told');
    agent.end_input();
    await agent.exited;
    await agent.finish();

    const engine_events = agent.events
      .filter((e) => e.engine !== undefined)
      .map((e) => [e.type, e.engine]);
    assert.deepEqual(engine_events, [
      ['error', 'down'],
      ['info', 'up'],
      ['error', 'down'],
    ]);
    assert.deepEqual(
      agent.events.filter((e) => e.engine === 'up').map((e) => e.message),
      ['Движок снова отвечает.'],
    );
    for (const e of downs()) {
      assert.match(e.message as string, /Ollama/);
      assert.ok((e.message as string).includes(engine_url));
    }
    // 102 was left by the first outage: not passed over, sent in the next cycle.
    const label = (id: string) => {
      const v = vacancies().find((x) => x.id === id)!;
      return `${v.name} · ${v.employer}`;
    };
    assert.deepEqual(
      agent.of('skip').filter((e) => e.vacancy === label('102')),
      [],
    );
    assert.deepEqual(
      agent.of('send').map((e) => e.vacancy),
      [label('101'), label('102')],
    );
    assert.ok(board.requests.length > pages, 'the board is searched again once the engine answers');
  } finally {
    await board.stop();
    await engines.stop();
  }
});
