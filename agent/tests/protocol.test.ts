// The line protocol: bad command lines give "error" events and the agent
// keeps going; the end of input ends it cleanly, also with the client's
// pipes closed; a malformed job-site file is a clear start-up error.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { Agent, temp_dir } from './support/agent_process.js';

test('bad command lines are answered with errors and the agent keeps running', async () => {
  const storage = temp_dir('tolvo-sessions-');
  const agent = new Agent({});
  const bad = [
    'not json',
    '[1,2,3]',
    '"start"',
    '{"kind":"fly"}',
    '{"platform":"hh.ru"}',
    '{"kind":"connect","platform":"hh.ru"}',
    '{"kind":"auth_start","platforms":"hh.ru","storageDir":"/tmp"}',
    '{"kind":"start","platforms":["hh.ru"],"storageDir":"/tmp"}',
    `{"kind":"start","platforms":["hh.ru"],"storageDir":"/tmp","profile":{"role":"x"},"resume":{"rawText":"x"},"maxPerCycle":-1}`,
    '{"kind":"start","platforms":["hh.ru"],"storageDir":"/tmp","profile":{"role":"x"},"resume":{}}',
    // Refused lines may carry secrets, which must not be echoed.
    `{"kind":"start","platforms":["hh.ru"],"storageDir":"/tmp","sessionToken":"marker-token-7","engine":{"providerId":"x","apiKey":"marker-key-7"},"profile":{"role":"x"},"resume":{"rawText":"x"},"maxPerCycle":-1}`,
  ];
  for (const line of bad) agent.send(line);
  // A good command after them is still served (no session file: sign-in needed).
  agent.send({ kind: 'connect', platform: 'hh.ru', storageDir: storage });
  await agent.until((evs) => evs.length === bad.length + 1, 'an answer to every line');
  assert.deepEqual(
    agent.events.slice(0, bad.length).map((e) => e.type),
    bad.map(() => 'error'),
  );
  assert.deepEqual(agent.events.at(-1), { type: 'auth_required', platform: 'hh.ru' });
  const logged = () => agent.stderr.split('bad command line: ').length - 1;
  for (let i = 0; i < 400 && logged() < bad.length; i++) await delay(25);
  assert.equal(logged(), bad.length, agent.stderr);
  for (const marker of ['marker-token-7', 'marker-key-7']) {
    assert.ok(!agent.stderr.includes(marker), agent.stderr);
    assert.ok(!agent.dump().includes(marker), agent.dump());
  }
  agent.end_input();
  const exit = await agent.exited;
  assert.equal(exit.code, 0);
  await agent.finish();
});

test('when the client is gone, its ends of all three pipes closed, the agent still ends', async () => {
  const agent = new Agent({});
  agent.send({ kind: 'connect', platform: 'hh.ru', storageDir: temp_dir('tolvo-sessions-') });
  await agent.until_event('auth_required');
  // Every later write of the agent, its log lines included, meets a closed pipe.
  agent.child.stdout.destroy();
  agent.child.stderr.destroy();
  agent.end_input();
  const gone = await Promise.race([agent.exited, delay(30_000, null, { ref: false })]);
  if (gone === null) agent.child.kill('SIGKILL');
  assert.deepEqual(gone, { code: 0, signal: null }, 'the agent kept running');
});

test('a malformed job-site file is a clear start-up error', async () => {
  const dir = temp_dir();
  const row = (key: string) => ({
    key,
    window_label: 'auth-x',
    sign_in_url: 'https://127.0.0.1:1/account/login',
    success_suffixes: ['127.0.0.1'],
    cookie_domains: ['127.0.0.1'],
  });
  const good = ['hh', 'hh.ru', 'hh.kz', 'habr', 'linkedin', 'superjob'].map(row);
  const files: [string, string][] = [
    ['not JSON', '{'],
    ['five rows', JSON.stringify(good.slice(0, 5))],
    ['wrong first key', JSON.stringify([row('HH'), ...good.slice(1)])],
    [
      'plain http sign-in page',
      JSON.stringify([{ ...good[0], sign_in_url: 'http://127.0.0.1/' }, ...good.slice(1)]),
    ],
    [
      'cookie domains missing',
      JSON.stringify([{ ...good[0], cookie_domains: undefined }, ...good.slice(1)]),
    ],
  ];
  for (const [name, text] of files) {
    const path = join(dir, `${name.replace(/ /g, '-')}.json`);
    writeFileSync(path, text);
    const agent = new Agent({ TOLVO_JOB_SITES: path });
    const exit = await agent.exited;
    assert.equal(exit.code, 1, name);
    assert.match(agent.stderr, /TOLVO_JOB_SITES/, name);
    assert.equal(agent.of('error').length, 1, name);
    agent.assert_clean_stdout();
  }
});
