// The fake board's standard vacancies: two that fit, one that scores low and
// five that the agent must pass over before asking any engine.

import type { FakeInvitation, FakeVacancy } from './fake_board.js';

export const FIT_IDS = ['101', '102'];

export function vacancies(): FakeVacancy[] {
  const rub = (from?: number, to?: number) => ({ from, to, currency: 'RUR' });
  return [
    {
      id: '101',
      name: 'Python-разработчик',
      employer: 'ООО Альфа',
      city: 'Москва',
      salary: rub(200000, 300000),
      description: 'Сервисы на Python и FastAPI',
    },
    {
      id: '102',
      name: 'Senior Python Engineer',
      employer: 'ООО Бета',
      city: 'Москва',
      description: 'Python, PostgreSQL, Kafka',
    },
    {
      id: '103',
      name: 'Java-разработчик',
      employer: 'ООО Гамма',
      city: 'Москва',
      salary: rub(250000),
      description: 'Spring и Java',
    },
    {
      id: '104',
      name: 'Python backend',
      employer: 'ООО Внешняя',
      city: 'Москва',
      response_url: 'https://example.invalid/apply',
      description: 'Python',
    },
    {
      id: '105',
      name: 'Python QA',
      employer: 'ООО Тест',
      city: 'Москва',
      has_test: true,
      description: 'Python',
    },
    {
      id: '106',
      name: 'Python-разработчик',
      employer: 'Плохая Компания',
      city: 'Москва',
      description: 'Python',
    },
    {
      id: '107',
      name: 'Python-разработчик',
      employer: 'ООО Казань',
      city: 'Казань',
      description: 'Python',
    },
    {
      id: '108',
      name: 'Junior Python',
      employer: 'ООО Дешёво',
      city: 'Москва',
      salary: rub(60000, 100000),
      description: 'Python',
    },
  ];
}

export const SKIPPED_BEFORE_SCORING = ['104', '105', '106', '107', '108'];

export function invitations(): FakeInvitation[] {
  return [
    {
      id: '9001',
      vacancy: 'Python-разработчик',
      company: 'ООО Альфа',
      date: '2026-03-02T10:00:00+03:00',
    },
  ];
}
