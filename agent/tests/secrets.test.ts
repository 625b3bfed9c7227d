// What the agent writes never shows a secret in any form: the token and the
// key as they are, escaped for JSON, encoded for a URL, or cut short; the
// cookie values of the session files it loads; and an error for the page is
// cut to a screenful.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { screenful } from '../src/events.js';
import type { JobSite } from '../src/job_sites.js';
import { keep_secret, without_secrets } from '../src/log.js';
import { read_storage_state, storage_state_text } from '../src/storage_state.js';
import { temp_dir } from './support/agent_process.js';

const TOKEN = 'tok/en+"ключ" 42&x=1';
const KEY = 'sk-live-0123456789abcdef';

test('every form of a secret is hidden', () => {
  keep_secret(TOKEN);
  keep_secret(KEY);
  keep_secret('abc'); // too short to be one: never hidden
  const cases: [string, string][] = [
    [`Bearer ${TOKEN}`, 'Bearer ***'],
    [`{"token":${JSON.stringify(TOKEN)}}`, '{"token":"***"}'],
    [JSON.stringify(JSON.stringify({ t: TOKEN })), '"{\\"t\\":\\"***\\"}"'],
    [`{"t":"tok/en+\\"\\u043a\\u043b\\u044e\\u0447\\" 42&x=1"}`, '{"t":"***"}'],
    [`GET /x?t=${encodeURIComponent(TOKEN)}&a=1`, 'GET /x?t=***&a=1'],
    [`GET /x?t=${encodeURIComponent(TOKEN).toLowerCase()}`, 'GET /x?t=***'],
    [`body ${new URLSearchParams({ t: TOKEN })}`, 'body t=***'],
    [`key=${KEY}; key again ${KEY}`, 'key=***; key again ***'],
    [
      `not accepted: Bearer ${KEY.slice(0, 12)}… (HTTP 401)`,
      'not accepted: Bearer ***… (HTTP 401)',
    ],
    [`a reply cut at its end: ${KEY.slice(0, 9)}`, 'a reply cut at its end: ***'],
    ['sk-li is too little of a key to tell', 'sk-li is too little of a key to tell'],
    ['abc and tok stay', 'abc and tok stay'],
  ];
  for (const [text, want] of cases) assert.equal(without_secrets(text), want, text);
});

test('the cookie values of a loaded session are hidden; the site’s flags are not', () => {
  const site = {
    key: 'hh.ru',
    cookie_domains: ['hh.ru'],
    session_cookie: 'hhtoken',
  } as JobSite;
  const cookie = (name: string, value: string) => ({
    name,
    value,
    domain: '.hh.ru',
    path: '/',
    expires: -1,
    httpOnly: true,
    secure: true,
    sameSite: 'Lax' as const,
  });
  const path = join(temp_dir('tolvo-sessions-'), 'auth-hh.ru.json');
  writeFileSync(
    path,
    storage_state_text([
      cookie('hhtoken', 'shorttk'),
      cookie('_xsrf', '9f86d081884c7d659a2feaa0c55ad015'),
      cookie('hhuid', 'Zm9vYmFyYmF6cXV4cXV1eA=='),
      cookie('hhrole', 'anonymous'),
      cookie('regions', '1'),
    ]),
  );
  assert.ok(read_storage_state(path, site).ok);
  const cases: [string, string][] = [
    ['hhtoken=shorttk', 'hhtoken=***'],
    ['X-Xsrftoken: 9f86d081884c7d659a2feaa0c55ad015', 'X-Xsrftoken: ***'],
    [`hhuid=${encodeURIComponent('Zm9vYmFyYmF6cXV4cXV1eA==')}`, 'hhuid=***'],
    [
      '/applicant/negotiations as anonymous in regions 1',
      '/applicant/negotiations as anonymous in regions 1',
    ],
  ];
  for (const [text, want] of cases) assert.equal(without_secrets(text), want, text);
});

test('an error for the page is a screenful', () => {
  const call_log = ['page.goto: net::ERR_NAME_NOT_RESOLVED', 'Call log:']
    .concat(Array.from({ length: 30 }, (_, i) => `  - step ${i}`))
    .join('\n');
  const cases: [string, string][] = [
    ['Движок не отвечает', 'Движок не отвечает'],
    [call_log, call_log.split('\n').slice(0, 8).join('\n') + '…'],
    ['а'.repeat(2000), 'а'.repeat(600) + '…'],
  ];
  for (const [text, want] of cases) assert.equal(screenful(text), want, text.slice(0, 40));
});
