// Cover letters as local and cloud models write them in Russian: the employer
// addressed by name and the position named, both in guillemets, the name
// declined where the sentence needs it («Северный ветер», команде «Северного
// ветра»). Shared by the agent's fake engines and the whole-app fake Ollama.

// Words the endings below would get wrong (a vowel that drops, a feminine -ь).
const IRREGULAR = {
  ветер: 'ветра',
  орёл: 'орла',
  огонёк: 'огонька',
  казань: 'казани',
  степь: 'степи',
};

const ENDINGS = [
  [/([гкхжшщч])а$/, '$1и'],
  [/([гкхжшщч])ий$/, '$1ого'],
  [/ый$/, 'ого'],
  [/ой$/, 'ого'],
  [/ий$/, 'его'],
  [/ая$/, 'ой'],
  [/яя$/, 'ей'],
  [/ое$/, 'ого'],
  [/ее$/, 'его'],
  [/ия$/, 'ии'],
  [/([ыи])е$/, '$1х'],
  [/ость$/, 'ости'],
  [/а$/, 'ы'],
  [/я$/, 'и'],
  [/о$/, 'а'],
  [/е$/, 'я'],
  [/[ьй]$/, 'я'],
  [/([^аеёиоуыэюя])$/, '$1а'],
];

// The genitive of one word of a name, for the shapes employer names take.
function genitive_word(w) {
  if (!/[а-яё]$/i.test(w) || /^[А-ЯЁ]{2,}$/.test(w)) return w; // Latin names and abbreviations stay
  const known = IRREGULAR[w.toLowerCase()];
  if (known) return w[0] === w[0].toUpperCase() ? known[0].toUpperCase() + known.slice(1) : known;
  for (const [re, to] of ENDINGS) if (re.test(w)) return w.replace(re, to);
  return w;
}

function genitive(name) {
  return name.split(' ').map(genitive_word).join(' ');
}

// The employer's own name, without its legal form and quotes.
export function employer_name(company) {
  return company
    .replace(/^(ООО|АО|ПАО|ЗАО|ОАО|ИП|ТОО)\s+/, '')
    .replace(/^«(.*)»$/, '$1')
    .trim();
}

export function letter_for(title, company) {
  const name = employer_name(company);
  const where = name ? ` в компании «${name}»` : '';
  const team = name ? ` к команде «${genitive(name)}»` : ' к вашей команде';
  return (
    `Здравствуйте! Откликаюсь на позицию «${title}»${where}: мой опыт хорошо ей соответствует. ` +
    'Пять лет я пишу серверные сервисы на Python, проектировал API на FastAPI и работал с PostgreSQL ' +
    'под высокой нагрузкой. В последней команде я отвечал за перевод монолита на сервисы и настройку ' +
    `очередей на Kafka. Буду рад присоединиться${team} и рассказать подробнее о своём опыте на собеседовании. ` +
    'Спасибо за внимание!'
  );
}

// The letter for the vacancy a letter prompt describes (its "Должность:" and
// "Компания:" lines after "Вакансия:").
export function letter_from_prompt(prompt) {
  const vacancy = prompt.slice(prompt.lastIndexOf('Вакансия:'));
  const line = (label) => new RegExp(`^${label}: (.*)$`, 'm').exec(vacancy)?.[1]?.trim() ?? '';
  const company = line('Компания');
  return letter_for(line('Должность'), company === 'не указана' ? '' : company);
}
