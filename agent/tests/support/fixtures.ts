// The fake board's standard vacancies: four that fit (one for each way the
// board takes a response: the full page, the modal, one click, a required
// letter), one that scores low and others that the agent must pass over,
// most before asking any engine.

export const RESUMES = [
  { id: 'r-java', title: 'Java-разработчик' },
  { id: 'r-py', title: 'Python-разработчик' },
];

export const FIT_IDS = ['101', '102', '109', '110'];
// In test mode without a session the board does not show the earlier response to 111.
export const DRY_RUN_IDS = [...FIT_IDS, '111'];
// Sent through a form, where the agent picks the résumé.
export const FORM_IDS = ['101', '102', '110'];

export function vacancies() {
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
      flow: 'modal',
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
      external: 'https://example.invalid/apply',
      description: 'Python',
    },
    {
      id: '105',
      name: 'Python QA',
      employer: 'ООО Тест',
      city: 'Москва',
      questionnaire: true,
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
    {
      id: '109',
      name: 'Python-разработчик в один клик',
      employer: 'ООО Клик',
      city: 'Москва',
      flow: 'one_click',
      description: 'Python, FastAPI, Kafka',
    },
    {
      id: '110',
      name: 'Python backend',
      employer: 'ООО Письмо',
      city: 'Москва',
      letter_required: true,
      letter_shown: true,
      salary: rub(180000),
      description: 'Python, PostgreSQL и Kafka',
    },
    {
      id: '111',
      name: 'Python-разработчик',
      employer: 'ООО Повтор',
      city: 'Москва',
      responded: true,
      description: 'Python',
    },
  ];
}

export type FakeVacancy = ReturnType<typeof vacancies>[number];

// Passed over without any engine call; 107 is in another city, which the
// board's search leaves out when the API gave the area, and the agent otherwise.
export const SKIPPED_BEFORE_SCORING = ['104', '105', '106', '108', '111'];

export function in_moscow(): number {
  return vacancies().filter((v) => v.city === 'Москва').length;
}

export function invitations() {
  return [
    {
      vacancy_id: '101',
      vacancy: 'Python-разработчик',
      company: 'ООО Альфа',
      status: 'Приглашение',
      date: '2 марта',
    },
    {
      vacancy_id: '90',
      vacancy: 'Старая вакансия',
      company: 'ООО Отказ',
      status: 'Отказ',
      date: 'вчера',
    },
  ];
}
