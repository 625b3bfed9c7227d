// A live cycle against the fake board: a letter with every response (the one
// sent in one click included), the best-fitting résumé chosen in the form's
// select, nothing sent that should not be (a repeat, a required questionnaire,
// a poor match, whatever the board's dialogs after the response click stop),
// invitations reported once, and a restart after a kill that sends nothing twice.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  Agent,
  seam_env,
  start_message,
  temp_dir,
  write_session,
} from './support/agent_process.js';
import { test_cert } from './support/certs.js';
import { FakeBoard, GOOD_TOKEN } from './support/fake_board.mjs';
import { FakeEngines, letter_for } from './support/fake_engines.js';
import {
  board_states,
  FIT_IDS,
  FORM_IDS,
  invitations,
  PASSED_AFTER_CLICK,
  RESPONDED_BEFORE,
  RESUMES,
  SKIPPED_BEFORE_SCORING,
  STATE_FIT_IDS,
  vacancies,
} from './support/fixtures.js';

let board: FakeBoard;
let engines: FakeEngines;
let board_url: string;
let engine_url: string;

const all = () => [...vacancies(), ...board_states()];
const SENT_IDS = [...FIT_IDS, ...STATE_FIT_IDS].sort();

before(async () => {
  board = new FakeBoard(test_cert(), {
    vacancies: all(),
    invitations: invitations(),
    resumes: RESUMES,
  });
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

const label = (id: string): string => {
  const v = all().find((x) => x.id === id)!;
  return `${v.name} · ${v.employer}`;
};

test('a live cycle responds with letters and the right résumé, and never twice after a kill', async () => {
  const dir = temp_dir();
  const storage = temp_dir('tolvo-sessions-');
  write_session(storage, 'hh.ru', '127.0.0.1', GOOD_TOKEN);
  const env = seam_env(dir, { board: board_url });

  // First run: killed right after its first response.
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
  assert.deepEqual(applied, SENT_IDS, 'each fitting vacancy responded to exactly once');
  for (const a of board.applications) {
    const v = all().find((x) => x.id === a.vacancy_id)!;
    assert.equal(a.letter, letter_for(v.name, v.employer), `letter of ${a.vacancy_id}`);
  }
  const form_ids = [...FORM_IDS, ...STATE_FIT_IDS];
  for (const a of board.applications.filter((x) => form_ids.includes(x.vacancy_id))) {
    assert.equal(a.resume_hash, 'r-py', `résumé of ${a.vacancy_id}`);
  }

  // Both runs search the profile's city by its area id from the agent's own
  // table, whatever the API answers, so the other city never comes up.
  const evs = second.events;
  const in_moscow = all().filter((v) => v.city === 'Москва').length;
  for (const run of [first, second]) {
    assert.deepEqual(run.of('scan'), [{ type: 'scan', source: 'hh.ru', found: in_moscow }]);
  }
  assert.ok(![...first.events, ...evs].some((e) => e.vacancy === label('107')));
  const sends = [...first.of('send'), ...second.of('send')];
  assert.deepEqual(sends.map((e) => e.vacancy).sort(), SENT_IDS.map(label).sort());
  for (const e of sends) {
    assert.equal(e.dryRun, false);
    assert.equal(e.letter, true, `letter flag of ${e.vacancy as string}`);
    if (e.vacancy !== label('109')) assert.equal(e.resume, 'Python-разработчик');
  }
  assert.ok(
    second.of('info').some((e) => /в один клик/.test(e.message as string)) ||
      first.of('info').some((e) => /в один клик/.test(e.message as string)),
    'the board’s own résumé choice on one click is told',
  );
  // The vacancy responded to before the kill is passed over now.
  const first_label = first.of('send')[0]!.vacancy as string;
  assert.ok(second.of('skip').some((e) => e.vacancy === first_label));
  // For a vacancy sent now: score, match (with the engine's reason), letter, send.
  const now = second.of('send')[0]!.vacancy as string;
  assert.deepEqual(
    evs.filter((e) => e.vacancy === now).map((e) => e.type),
    ['score', 'match', 'letter', 'send'],
  );
  for (const m of [...first.of('match'), ...second.of('match')]) {
    assert.equal(m.reason, 'опыт совпадает со стеком');
  }
  // What the profile excludes or the board cannot take is skipped without an engine call.
  // So is an earlier response the board shows: on the vacancy page, with or
  // without a repeat offer, or only in the responses list (that page unread).
  const skipped = second.of('skip').map((e) => e.vacancy as string);
  const before_scoring = [...SKIPPED_BEFORE_SCORING, ...RESPONDED_BEFORE];
  for (const id of before_scoring) assert.ok(skipped.includes(label(id)), `skip for ${id}`);
  const scored = [...first.of('score'), ...second.of('score')].map((e) => e.vacancy);
  for (const id of before_scoring) assert.ok(!scored.includes(label(id)), `scored ${id}`);
  for (const id of RESPONDED_BEFORE) {
    assert.ok(
      second
        .of('skip')
        .some((e) => e.vacancy === label(id) && /уже есть ваш отклик/.test(e.reason as string)),
      `responded before: ${id}`,
    );
  }
  assert.ok(!board.requests.some((r) => r.path === '/vacancy/119'), 'listed, so not loaded');
  // What the board stops after the response click is passed over with its reason.
  for (const [id, why] of Object.entries(PASSED_AFTER_CLICK)) {
    const skip = [...first.of('skip'), ...second.of('skip')].find((e) => e.vacancy === label(id));
    assert.ok(skip && why.test(skip.reason as string), `reason for ${id}: ${skip?.reason}`);
  }
  const low = evs.find((e) => e.type === 'skip' && e.vacancy === label('103'));
  assert.ok(low && (low.match as number) < 0.5 && /совпадение/.test(low.reason as string));
  // Only the invitation is reported, once, by the first run.
  assert.deepEqual(
    first.of('invite').map((e) => [e.vacancy, e.company, new Date(e.at as string).getDate()]),
    [['Python-разработчик', 'ООО Альфа', 2]],
  );
  assert.equal(second.of('invite').length, 0, 'never reported twice');
  // The board's API asked for a captcha, which is not a sign-out.
  assert.deepEqual([...first.of('auth_required'), ...second.of('auth_required')], []);
  assert.ok(board.requests.some((r) => r.path.startsWith('/api/')));
  assert.ok(
    board.requests
      .filter((r) => r.path.startsWith('/api/'))
      .every((r) => typeof r.hh_user_agent === 'string' && r.hh_user_agent.startsWith('Tolvo/')),
  );
  assert.ok(engines.seen.some((r) => r.path === '/v1/chat/completions' && r.body.response_format));

  // A third run sends nothing and reports nothing new, and loads no page of a
  // vacancy it passed over for good.
  board.requests = [];
  const third = new Agent(env);
  third.send(live_start(storage));
  await third.until_event('wait');
  await third.finish();
  assert.equal(board.applications.length, SENT_IDS.length);
  assert.equal(third.of('send').length, 0);
  assert.equal(third.of('invite').length, 0);
  const settled = [
    '104',
    '111',
    ...SENT_IDS,
    ...Object.keys(PASSED_AFTER_CLICK),
    ...RESPONDED_BEFORE,
  ];
  for (const id of settled) {
    assert.ok(
      !board.requests.some((r) => r.path === `/vacancy/${id}`),
      `page of ${id} loaded again`,
    );
  }
});
