// A live cycle against the fake board: letters drafted and applied in order,
// the right vacancies passed over, invitations reported once, and a restart
// after a kill that applies nothing twice.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  Agent,
  seam_env,
  start_message,
  temp_dir,
  write_session,
} from './support/agent_process.js';
import { FakeBoard, GOOD_TOKEN } from './support/fake_board.js';
import { FakeEngines, LETTER } from './support/fake_engines.js';
import { FIT_IDS, invitations, SKIPPED_BEFORE_SCORING, vacancies } from './support/fixtures.js';

let board: FakeBoard;
let engines: FakeEngines;
let board_url: string;
let engine_url: string;

before(async () => {
  board = new FakeBoard(vacancies(), invitations());
  engines = new FakeEngines();
  board_url = await board.start();
  engine_url = await engines.start();
});

after(async () => {
  await board.stop();
  await engines.stop();
});

function live_start(dir: string): Record<string, unknown> {
  return start_message(dir, {
    apply: true,
    engine: { providerId: 'lmstudio_local', baseUrl: engine_url, model: 'test-model' },
  });
}

test('a live cycle applies with letters, reports in order and never applies twice after a kill', async () => {
  const dir = temp_dir();
  const storage = temp_dir('tolvo-sessions-');
  write_session(storage, 'hh.ru', '127.0.0.1', GOOD_TOKEN);
  const env = seam_env(dir, { board: board_url });

  // First run: killed right after its first application.
  const first = new Agent(env);
  first.send(live_start(storage));
  await first.until_event('send', 'first send');
  first.child.kill('SIGKILL');
  await first.finish();
  assert.equal(board.applications.length, 1);

  // Second run picks up where the first stopped.
  const second = new Agent(env);
  second.send(live_start(storage));
  await second.until_event('wait');
  await second.finish();

  const applied = board.applications.map((a) => a.vacancy_id).sort();
  assert.deepEqual(applied, FIT_IDS, 'each fitting vacancy applied exactly once');
  for (const a of board.applications) assert.equal(a.letter, LETTER);

  const evs = second.events;
  const scan = evs.find((e) => e.type === 'scan');
  assert.deepEqual(scan, { type: 'scan', source: 'hh.ru', found: vacancies().length });
  // The vacancy applied before the kill is passed over now.
  const first_label = first.of('send')[0]!.vacancy as string;
  assert.ok(second.of('skip').some((e) => e.vacancy === first_label));
  // For the vacancy applied now: score, match, letter, send in this order.
  const sent = second.of('send');
  assert.equal(sent.length, 1);
  const label = sent[0]!.vacancy as string;
  const kinds = evs.filter((e) => e.vacancy === label).map((e) => e.type);
  assert.deepEqual(kinds, ['score', 'match', 'letter', 'send']);
  assert.equal(sent[0]!.dryRun, false);
  const letter = evs.find((e) => e.type === 'letter' && e.vacancy === label)!;
  assert.ok((letter.words as number) > 20);
  // What the profile excludes or the board cannot take is skipped without an engine call.
  const skipped = second.of('skip').map((e) => e.vacancy as string);
  for (const id of SKIPPED_BEFORE_SCORING) {
    const v = vacancies().find((x) => x.id === id)!;
    assert.ok(skipped.includes(`${v.name} · ${v.employer}`), `skip for ${id}`);
  }
  const low = evs.find((e) => e.type === 'skip' && (e.vacancy as string).startsWith('Java'));
  assert.ok(low && (low.match as number) < 0.5 && /совпадение/.test(low.reason as string));
  // The invitation was reported by the first run, before its first application.
  assert.deepEqual(
    first.of('invite').map((e) => [e.vacancy, e.company]),
    [['Python-разработчик', 'ООО Альфа']],
  );
  assert.equal(second.of('invite').length, 0, 'never reported twice');
  // The engine got structured-output requests.
  assert.ok(engines.seen.some((r) => r.path === '/v1/chat/completions' && r.body.response_format));
  // The board's API was called with the application's own HH-User-Agent.
  assert.ok(
    board.api_requests.every(
      (r) => typeof r.user_agent === 'string' && r.user_agent.startsWith('Tolvo/'),
    ),
  );

  // A third run reports nothing new and sends nothing.
  const third = new Agent(env);
  third.send(live_start(storage));
  await third.until_event('wait');
  await third.finish();
  assert.equal(board.applications.length, 2);
  assert.equal(third.of('send').length, 0);
  assert.equal(third.of('invite').length, 0);
});
