// The board's pages as the record shows them, in test mode: every profile
// city searched by its area id, from the table or the regions the search page
// links (a city the board has no area for is named, not searched as the whole
// country), remote work across the country, both pager layouts followed up to
// the stated bound on the search pages and the responses list, a slow first
// load and a DDoS-Guard challenge that pass on a later attempt, and a
// challenge that stays, which ends the site's cycle with an error naming it
// and is never read as "nothing found".

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { place_cities } from '../src/board_areas.js';
import { next_page_of } from '../src/board_pager.js';
import { load_error_words, plain_error_words } from '../src/page_load.js';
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

// One attempt's limit: short, so a held first load times out here; the board
// holds it for longer.
const PAGE_TIMEOUT_MS = 3000;

function vacancy(id: string, city: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    name: `Python-разработчик ${id}`,
    employer: `ООО Вакансия ${id}`,
    city,
    description: 'Сервисы на Python и FastAPI',
    ...extra,
  };
}

async function with_board<T>(
  data: ConstructorParameters<typeof FakeBoard>[1],
  mode: Partial<FakeBoard['mode']>,
  body: (board: FakeBoard, board_url: string, engine_url: string) => Promise<T>,
): Promise<T> {
  const board = new FakeBoard(test_cert(), data);
  Object.assign(board.mode, mode);
  const engines = new FakeEngines();
  const board_url = await board.start();
  const engine_url = await engines.start();
  try {
    return await body(board, board_url, engine_url);
  } finally {
    await board.stop();
    await engines.stop();
  }
}

function run_agent(board_url: string, storage: string, over: Record<string, unknown>): Agent {
  const agent = new Agent(
    seam_env(temp_dir(), { board: board_url }, { TOLVO_PAGE_TIMEOUT_MS: String(PAGE_TIMEOUT_MS) }),
  );
  agent.send(start_message(storage, over));
  return agent;
}

test('cities placed by the table, else by the API, else named', async () => {
  const asked: string[] = [];
  const placed = await place_cities(
    ['москва', ' Санкт-Петербург ', 'СПб', 'г. Казань', 'Иннополис', 'Атлантида', 'Москва'],
    async (city) => {
      asked.push(city);
      return city === 'Иннополис' ? '2114' : null;
    },
  );
  assert.deepEqual(
    placed.areas.map((a) => a.id),
    ['1', '2', '88', '2114'],
  );
  assert.deepEqual(placed.unplaced, ['Атлантида']);
  assert.deepEqual(asked, ['Иннополис', 'Атлантида'], 'the API only for what the table lacks');
});

test('the next page in either pager layout', () => {
  const at = (n: number) => `https://hh.ru/search/vacancy?text=x&page=${n}`;
  const pages = (...ns: number[]) => ns.map((n) => ({ href: at(n), label: String(n + 1) }));
  const cases: [string, Parameters<typeof next_page_of>[0], string, string | null][] = [
    ['the next link', { next: at(1), pages: pages(1, 2) }, at(0), at(1)],
    ['numbered links only', { next: null, pages: pages(0, 2, 3) }, at(1), at(2)],
    [
      'the first page has no page in its address',
      { next: null, pages: pages(1) },
      'https://hh.ru/search/vacancy?text=x',
      at(1),
    ],
    ['the last page', { next: null, pages: pages(0, 1) }, at(2), null],
    ['no pager', { next: null, pages: [] }, at(0), null],
  ];
  for (const [name, links, current, want] of cases) {
    assert.equal(next_page_of(links, current), want, name);
  }
});

test('load failures in words a user reads', () => {
  const cases: [string, string][] = [
    [
      'page.goto: net::ERR_NAME_NOT_RESOLVED at https://hh.ru/\nCall log:\n  - navigating to "https://hh.ru/"',
      'имя сайта не найдено',
    ],
    [
      'page.goto: Timeout 90000ms exceeded.\nCall log:\n  - navigating to "https://hh.ru/"',
      'сайт не ответил за 90 с',
    ],
    ['page.goto: net::ERR_CERT_AUTHORITY_INVALID at https://hh.ru/', 'сертификат сайта не принят'],
    ['page.goto: net::ERR_SOMETHING_NEW at https://hh.ru/', 'сбой сети'],
  ];
  for (const [message, words] of cases) {
    assert.equal(load_error_words(new Error(message)), words, message);
    assert.equal(plain_error_words(new Error(message)), words, message);
  }
  const other: [string, string][] = [
    ['в форме отклика нет кнопки\nподробности', 'в форме отклика нет кнопки'],
    [
      "browserType.launch: Executable doesn't exist at /usr/bin/chromium\nCall log:\n  - <launching>",
      "Executable doesn't exist at /usr/bin/chromium",
    ],
    [
      'page.$$eval: Execution context was destroyed, most likely because of a navigation',
      'страница сменилась, пока агент её читал',
    ],
  ];
  for (const [message, words] of other) assert.equal(plain_error_words(new Error(message)), words);
});

test('every city by its area, both pager layouts, a slow and a challenged load', async () => {
  // Thirteen vacancies in the three cities (those outside Moscow first), two
  // to a page: seven pages, of which the bound reads five. Innopolis is in no
  // table: its area comes from the regions the search page links.
  const city = [
    vacancy('201', 'Санкт-Петербург'),
    vacancy('202', 'Иннополис'),
    ...Array.from({ length: 11 }, (_, i) => vacancy(String(203 + i), 'Москва')),
  ];
  const vacancies = [...city, vacancy('220', 'Казань'), vacancy('221', 'Казань', { remote: true })];
  const invitations = [
    {
      vacancy_id: '90',
      vacancy: 'Аналитик',
      company: 'ООО Дальняя',
      status: 'Приглашение',
      date: '3 марта',
    },
  ];
  await with_board(
    { vacancies, invitations, page_size: 2 },
    { slow_first_ms: 2 * PAGE_TIMEOUT_MS, challenge: 1 },
    async (board, board_url, engine_url) => {
      // Three earlier responses, newest first, put the invitation on the list's second page.
      for (const id of ['209', '210', '211']) board.take(board.vacancy(id)!, 'r-1', 'раньше');
      const storage = temp_dir('tolvo-sessions-');
      write_session(storage, 'hh.ru', '127.0.0.1', GOOD_TOKEN);
      const agent = run_agent(board_url, storage, {
        engine: { providerId: 'lmstudio_local', baseUrl: engine_url, model: 'm1' },
        maxPerCycle: 1,
        profile: {
          blacklist: [],
          cities: ['Москва', 'Санкт-Петербург', 'Иннополис', 'Атлантида'],
          id: 'p_1',
          remoteOk: true,
          role: 'Python-разработчик',
          salaryFrom: 0,
        },
      });
      await agent.until_event('wait');
      await agent.finish();

      // The first load was held past its limit, the second met DDoS-Guard, the third passed.
      const lists = board.requests.filter((r) => r.path === '/applicant/negotiations');
      assert.equal(lists.filter((r) => r.search === '').length, 3);
      assert.deepEqual(
        agent.of('invite').map((e) => e.vacancy),
        ['Аналитик'],
        'read on the second page, reached by a numbered link alone',
      );
      assert.deepEqual(agent.of('error'), []);

      const searches = board.requests
        .filter((r) => r.path === '/search/vacancy')
        .map((r) => new URL(`https://x${r.search}`).searchParams);
      const country = searches.filter((q) => !q.has('work_format') && q.get('area') === '113');
      assert.equal(country.length, 1, 'the regions linked are read once');
      const city_pages = searches.filter((q) => !q.has('work_format') && q.get('area') !== '113');
      assert.deepEqual(city_pages[0]!.getAll('area'), ['1', '2', '2114']);
      assert.deepEqual(
        city_pages.map((q) => q.get('page') ?? '0'),
        ['0', '1', '2', '3', '4'],
        'five pages, in turn through both layouts',
      );
      const remote = searches.filter((q) => q.get('work_format') === 'REMOTE');
      assert.deepEqual(remote[0]!.getAll('area'), ['113'], 'remote work across the country');

      assert.deepEqual(agent.of('scan'), [{ type: 'scan', source: 'hh.ru', found: 11 }]);
      const infos = agent.of('info').map((e) => e.message as string);
      assert.ok(
        infos.some((m) => /«Атлантида»/.test(m)),
        infos.join('\n'),
      );
      assert.ok(
        infos.some((m) => /больше 5 страниц/.test(m)),
        infos.join('\n'),
      );
      const seen = agent.events.map((e) => e.vacancy).filter(Boolean) as string[];
      assert.ok(!seen.some((v) => v.includes('ООО Вакансия 220')), 'Kazan is no profile city');
    },
  );
});

test(
  'a challenge that stays ends the cycle with an error naming it',
  { concurrency: 2 },
  async (t) => {
    const cases = [
      { kind: 'checkpoint', named: /проверка \/checkpoint/ },
      { kind: 'recaptcha', named: /проверка reCAPTCHA/ },
    ];
    await Promise.all(
      cases.map((c) =>
        t.test(c.kind, () =>
          with_board(
            { vacancies: [vacancy('301', 'Москва')] },
            { challenge: Infinity, challenge_kind: c.kind },
            async (board, board_url, engine_url) => {
              const agent = run_agent(board_url, temp_dir('tolvo-sessions-'), {
                engine: { providerId: 'lmstudio_local', baseUrl: engine_url, model: 'm1' },
              });
              await agent.until_event('wait');
              await agent.finish();
              const errors = agent.of('error').map((e) => e.message as string);
              assert.equal(errors.length, 1, errors.join('\n'));
              assert.match(errors[0]!, /^hh\.ru: страница поиска не открылась: /);
              assert.match(errors[0]!, c.named);
              assert.equal(board.requests.filter((r) => r.path === '/search/vacancy').length, 3);
              assert.deepEqual(agent.of('scan'), [], 'never read as nothing found');
              assert.deepEqual(agent.of('auth_required'), []);
            },
          ),
        ),
      ),
    );
  },
);
