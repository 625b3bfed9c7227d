// The fake board's standard vacancies: four that fit (one for each way the
// board takes a response: the full page, the modal, one click, a required
// letter), one that scores low and others that the agent must pass over,
// most before asking any engine. The live cycle adds the board's other states
// (board_states below).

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
export const SKIPPED_BEFORE_SCORING = ['104', '106', '108', '111'];

// An invitation is to a response made earlier, so its vacancy is none of the above.
export function invitations() {
  return [
    {
      vacancy_id: '95',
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

// The board's other states, after the record: a chat-first employer, the
// dialogs after the response click, an optional questionnaire, a response the
// page does not confirm, and earlier responses shown in both ways.
export function board_states() {
  return [
    {
      id: '112',
      name: 'Python-разработчик в чат-команду',
      employer: 'ООО Чат',
      city: 'Москва',
      chat_first: true,
      description: 'Python и asyncio',
    },
    {
      id: '113',
      name: 'Python-разработчик с переездом',
      employer: 'ТОО Степь',
      city: 'Москва',
      before: 'relocation' as const,
      description: 'Python, Django',
    },
    {
      id: '114',
      name: 'Python-инженер',
      employer: 'ООО Прямой',
      city: 'Москва',
      flow: 'modal',
      before: 'direct' as const,
      description: 'Python',
    },
    {
      id: '115',
      name: 'Python-разработчик платформы',
      employer: 'ООО Похожие',
      city: 'Москва',
      flow: 'modal',
      similar: true,
      description: 'Python, Kafka',
    },
    {
      id: '116',
      name: 'Python-аналитик',
      employer: 'ООО Видимость',
      city: 'Москва',
      warning: 'hidden_resume' as const,
      description: 'Python, SQL',
    },
    {
      id: '117',
      name: 'Python-разработчик (стажёр)',
      employer: 'ООО Отказ',
      city: 'Москва',
      flow: 'modal',
      warning: 'reject' as const,
      description: 'Python',
    },
    {
      id: '118',
      name: 'Python-разработчик с анкетой',
      employer: 'ООО Анкета',
      city: 'Москва',
      flow: 'modal',
      questionnaire: 'optional' as const,
      description: 'Python, FastAPI',
    },
    {
      id: '119',
      name: 'Python-разработчик',
      employer: 'ООО Список',
      city: 'Москва',
      responded: 'list' as const,
      description: 'Python',
    },
    {
      id: '120',
      name: 'Python-разработчик без ответа',
      employer: 'ООО Тишина',
      city: 'Москва',
      flow: 'modal',
      unconfirmed: true,
      description: 'Python, PostgreSQL',
    },
    {
      id: '122',
      name: 'Python-разработчик',
      employer: 'ООО Раньше',
      city: 'Москва',
      responded: true,
      description: 'Python',
    },
  ];
}

// Of board_states: those that fit and get a response through the form
// (with the fitting résumé), those passed over after the response click with
// the board's reason, and those the board shows responded before any click.
export const STATE_FIT_IDS = ['112', '115', '118', '120'];
export const PASSED_AFTER_CLICK: Record<string, RegExp> = {
  '105': /вопросы/,
  '113': /другой стране.*Казахстан.*переезд/,
  '114': /прямым откликом/,
  '116': /видимость резюме/,
  '117': /отклонён/,
};
export const RESPONDED_BEFORE = ['111', '119', '122'];
