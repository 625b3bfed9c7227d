// Rules of the agent read as tables: the letter check (a letter that names a
// number, an employer or a technology found in neither the résumé nor the
// vacancy is rejected), the board's plain-text dates, the résumé choice and
// which hosts belong to a site.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parse_board_date } from '../src/board_dates.js';
import { check_letter } from '../src/letter_check.js';
import { pick_resume } from '../src/resume_choice.js';
import { host_of_site } from '../src/sign_in_rule.js';
import type { JobSite } from '../src/job_sites.js';
import site_hosts from './site_hosts.json' with { type: 'json' };

const SOURCES = {
  resume:
    'Иван Петров. Python-разработчик, пять лет опыта: FastAPI, PostgreSQL, Kafka. Работал в ООО «Ромашка».',
  // As the agent joins the vacancy: title, employer, city, salary, requirements, text.
  vacancy: [
    'Backend-разработчик Python / FastAPI',
    'ООО «Северный ветер»',
    'Москва',
    'от 250\u00a0000 ₽ за месяц, на руки',
    'Python, PostgreSQL, Docker',
    'Команда из 12 человек пишет сервисы для логистики.',
  ].join('\n'),
};

const BODY =
  'Здравствуйте! Меня заинтересовала ваша вакансия, мой опыт ей соответствует. Пишу сервисы на Python и FastAPI';

// Letters as local and cloud models write them: names in guillemets, declined
// as the sentence needs; null where the letter goes, else why it is refused.
test('the letter check', () => {
  const cases: [string, string, RegExp | null][] = [
    ['the facts given', `${BODY}, работаю с PostgreSQL и Kafka.`, null],
    ['a number of the résumé in digits', `${BODY}, у меня 5 лет опыта.`, null],
    ['a number of the vacancy', `${BODY}, готов к команде из 12 человек.`, null],
    ['the salary of the vacancy', `${BODY}; зарплата от 250 000 ₽ мне подходит.`, null],
    ['a technology of the vacancy', `${BODY} и знаю Docker.`, null],
    ['the employer, nominative', `${BODY}, и хочу работать в компании «Северный ветер».`, null],
    ['the employer, genitive', `${BODY}; буду рад стать частью команды «Северного ветра».`, null],
    ['the employer, dative', `${BODY}; хочу присоединиться к «Северному ветру».`, null],
    ['the employer, prepositional', `${BODY}; в «Северном ветре» вижу интересные задачи.`, null],
    [
      'the employer with its legal form',
      `${BODY}; в ООО «Северный ветер» хочу делать то же.`,
      null,
    ],
    [
      'the position',
      `${BODY}, поэтому откликаюсь на позицию «Backend-разработчик Python / FastAPI».`,
      null,
    ],
    [
      'the position, declined, slash unspaced',
      `${BODY} и подхожу на роль «Backend-разработчика Python/FastAPI».`,
      null,
    ],
    ['an employer of the résumé, declined', `${BODY}, в ООО «Ромашке» отвечал за API.`, null],
    ['an employer of the résumé, unquoted', `${BODY}, в ООО Ромашка отвечал за API.`, null],
    ['the employer, not named', `${BODY}; задачи в вашей компании мне близки.`, null],
    ['the city', `${BODY}; живу в «Москве».`, null],
    ['an invented number', `${BODY}, у меня 8 лет опыта.`, /число 8/],
    ['an invented technology', `${BODY} и Kubernetes.`, /«Kubernetes»/],
    ['an invented employer', `${BODY}; в ООО «Вектор» я вёл команду.`, /«Вектор»/],
    ['an invented employer, unquoted', `${BODY}; в ООО Вектор я вёл команду.`, /«Вектор»/],
    ['an invented employer, Kazakh legal form', `${BODY}; в ТОО Вектор я вёл команду.`, /«Вектор»/],
    ['an invented employer in quotes', `${BODY}, как в «Яндексе».`, /«Яндексе»/],
    ['half of the employer', `${BODY}; в «Северном шторме» вижу задачи.`, /«Северном шторме»/],
    ['the words of the employer apart', `${BODY}; хочу в «Ветер северный».`, /«Ветер северный»/],
    [
      'another position',
      `${BODY}, откликаюсь на позицию «Тимлид разработки».`,
      /«Тимлид разработки»/,
    ],
    ['a template gap', `Здравствуйте, [Имя]! ${BODY}.`, /заглушка/],
    ['a signature left to fill', `${BODY}.\nС уважением, ваше имя`, /заглушка/],
    ['too short', 'Здравствуйте!', /короткое/],
    [
      'not Russian',
      'Hello! I am a Python developer with FastAPI, PostgreSQL and Kafka experience.',
      /не по-русски/,
    ],
  ];
  for (const [name, letter, why] of cases) {
    const r = check_letter(letter, SOURCES);
    if (why === null) assert.ok(r.ok, `${name}: ${r.ok ? '' : r.why}`);
    else assert.ok(!r.ok && why.test(r.why), `${name}: ${r.ok ? 'passed' : r.why}`);
  }
});

test('dates as the board writes them', () => {
  const now = new Date(2026, 2, 15, 14, 30); // 15 March 2026, 14:30 local
  const cases: [string, [number, number, number, number, number] | null][] = [
    ['12 марта', [2026, 2, 12, 0, 0]],
    ['2 мая', [2025, 4, 2, 0, 0]], // not yet this year: last year's
    ['12 марта 2024', [2024, 2, 12, 0, 0]],
    ['вчера', [2026, 2, 14, 0, 0]],
    ['вчера, 18:05', [2026, 2, 14, 18, 5]],
    ['сегодня в 10:15', [2026, 2, 15, 10, 15]],
    ['09:40', [2026, 2, 15, 9, 40]],
    ['02.03.2026', [2026, 2, 2, 0, 0]],
    ['31 февраля', null],
    ['недавно', null],
  ];
  for (const [text, want] of cases) {
    const got = parse_board_date(text, now);
    const parts = got && [
      got.getFullYear(),
      got.getMonth(),
      got.getDate(),
      got.getHours(),
      got.getMinutes(),
    ];
    assert.deepEqual(parts, want, text);
  }
});

test('the résumé whose title fits the role', () => {
  const titles = ['Java-разработчик', 'Python-разработчик', 'Аналитик данных'];
  assert.equal(pick_resume(titles, 'Python-разработчик'), 1);
  assert.equal(pick_resume(titles, 'разработчика на Python'), 1);
  assert.equal(pick_resume(titles, 'аналитик'), 2);
  assert.equal(pick_resume(titles, 'дизайнер'), 0, 'no fit: the board’s first');
});

// The client's sign-in windows are tested against the same table.
test('hosts of a site, on a dot boundary only', () => {
  for (const [host, suffixes, want] of site_hosts.cases as [string, string[], boolean][])
    assert.equal(
      host_of_site(host, { success_suffixes: suffixes } as JobSite),
      want,
      `${host} of ${suffixes}`,
    );
});
