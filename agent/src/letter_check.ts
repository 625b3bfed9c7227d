// A drafted letter is sent only when it reads as a finished Russian letter
// (not empty, not absurdly long, no template gaps left by the model) and
// invents nothing: every number, every name in Latin letters (technologies,
// foreign employers) and every employer it names must be found in the résumé
// or in the vacancy.

export type LetterCheck = { ok: true; text: string; words: number } | { ok: false; why: string };

export interface LetterSources {
  resume: string;
  vacancy: string;
}

const PLACEHOLDER =
  /\[[^\]\n]{1,80}\]|\{\{?[^}\n]{0,80}\}\}?|<[^>\n]{1,80}>|_{3,}|X{3,}|\bTODO\b|lorem ipsum|(ваше|ваша|вашей|вашего)\s+(имя|фамилия)/i;

// Latin words any letter may use without a source.
const COMMON_LATIN = new Set([
  'it',
  'hr',
  'cv',
  'ok',
  'e-mail',
  'email',
  'senior',
  'middle',
  'junior',
]);

// Number words as a résumé may write what a letter writes in digits, and back.
const NUMBER_WORDS: [RegExp, string][] = [
  [/\bодин|\bодн[аоиу]/, '1'],
  [/\bдв[аеу]|\bдвух/, '2'],
  [/\bтр[иеё]|\bтрёх|\bтрех/, '3'],
  [/\bчетыр/, '4'],
  [/\bпят[ьи]/, '5'],
  [/\bшест[ьи]/, '6'],
  [/\bсем[ьи]/, '7'],
  [/\bвосем|\bвосьм/, '8'],
  [/\bдевят[ьи]/, '9'],
  [/\bдесят[ьи]/, '10'],
];

const LEGAL_FORM =
  /(?:^|[^\p{L}])(?:ООО|АО|ПАО|ЗАО|ОАО|ИП|НКО|ТОО)\s+(?:«([^»\n]{2,60})»|(\p{Lu}[\p{L}-]*))/gu;
const QUOTED = /«([^»\n]{2,60})»/g;

export function clean_letter(raw: string): string {
  let t = raw.replace(/\r\n?/g, '\n').trim();
  // Models like to wrap the answer in a code fence or in quotes.
  const fence = /^```[a-zA-Z]*\n([\s\S]*?)\n```$/.exec(t);
  if (fence) t = fence[1]!.trim();
  if (/^["«][^"«»]*["»]$/s.test(t)) t = t.slice(1, -1).trim();
  return t.replace(/\n{3,}/g, '\n\n');
}

function normal(s: string): string {
  return s
    .toLowerCase()
    .replace(/ё/g, 'е')
    .replace(/[\u00a0\u202f]/g, ' ');
}

// Case endings of Russian nouns and adjectives, longest first.
const ENDINGS = (
  'иями ями ами ого его ому ему ыми ими иях иям ией ием ' +
  'ый ий ой ая яя ое ее ые ие ую юю ых их ым им ом ем ей ам ям ах ях ов ев ия ии ию ья ье ьи ью ' +
  'а я о е и ы у ю ь й'
).split(' ');
const VOWEL = 'аеиоуыэюя';

// A Cyrillic word without its case ending and without the vowel that drops
// in declension (ветер, ветра: ветр), so every case form of a name gives one stem.
function stem(word: string): string {
  if (!/[а-я]$/.test(word)) return word;
  let w = word;
  for (const e of ENDINGS) {
    if (w.length - e.length >= 3 && w.endsWith(e)) {
      w = w.slice(0, -e.length);
      break;
    }
  }
  const n = w.length;
  if (
    n >= 4 &&
    (w[n - 2] === 'е' || w[n - 2] === 'о') &&
    !VOWEL.includes(w[n - 1]!) &&
    !'йь'.includes(w[n - 1]!) &&
    !VOWEL.includes(w[n - 3]!)
  ) {
    w = w.slice(0, n - 2) + w[n - 1];
  }
  return w;
}

// A text as the sequence of its words' stems; punctuation, hyphens and
// slashes only separate words.
function stems(s: string): string[] {
  return (normal(s).match(/[\p{L}\p{N}]+/gu) ?? []).map(stem);
}

// One letter more at the end is still the same word (Андрей, Андрея: андр, андре).
function same_word(a: string, b: string): boolean {
  if (a === b) return true;
  const [short, long] = a.length < b.length ? [a, b] : [b, a];
  return short.length >= 4 && long.length - short.length === 1 && long.startsWith(short);
}

function has_run(hay: string[], name: string[]): boolean {
  if (name.length === 0) return true;
  for (let i = 0; i + name.length <= hay.length; i++) {
    let j = 0;
    while (j < name.length && same_word(hay[i + j]!, name[j]!)) j++;
    if (j === name.length) return true;
  }
  return false;
}

function digits_of(s: string): string[] {
  return (s.match(/\d[\d\s\u00a0\u202f.,]*\d|\d/g) ?? []).map((d) =>
    d.replace(/[\s\u00a0\u202f]/g, '').replace(/[.,]$/, ''),
  );
}

// What the letter names that neither source has, or null.
function invented(text: string, src: LetterSources): string | null {
  const hay = normal(`${src.resume}\n${src.vacancy}`);
  const hay_compact = hay.replace(/[\s.,]/g, '');
  const known_numbers = new Set(digits_of(hay).map((d) => d.replace(/[.,]/g, '')));
  for (const [re, d] of NUMBER_WORDS) if (re.test(hay)) known_numbers.add(d);
  for (const d of digits_of(text)) {
    const bare = d.replace(/[.,]/g, '');
    if (!known_numbers.has(bare) && !hay_compact.includes(bare)) return `число ${d}`;
  }
  for (const w of text.match(/[A-Za-z][A-Za-z0-9+#.\-]*[A-Za-z0-9+#]|[A-Za-z]/g) ?? []) {
    const t = normal(w);
    if (t.length < 2 || COMMON_LATIN.has(t)) continue;
    if (!hay.includes(t)) return `«${w}»`;
  }
  // Names decline in Russian: a name is found when its words' stems stand in
  // a source in the same order, whatever case either is written in.
  const hay_stems = stems(`${src.resume}\n${src.vacancy}`);
  for (const m of text.matchAll(QUOTED)) {
    if (!has_run(hay_stems, stems(m[1]!))) return `«${m[1]!.trim()}»`;
  }
  for (const m of text.matchAll(LEGAL_FORM)) {
    if (m[1] !== undefined) continue; // quoted: checked above
    // Unquoted, only the first word is surely the name: the next may be the sentence's.
    if (!has_run(hay_stems, stems(m[2]!))) return `«${m[2]}»`;
  }
  return null;
}

export function check_letter(raw: unknown, sources?: LetterSources): LetterCheck {
  if (typeof raw !== 'string') return { ok: false, why: 'движок не вернул текст письма' };
  const text = clean_letter(raw);
  if (text.length < 40) return { ok: false, why: 'письмо пустое или слишком короткое' };
  if (text.length > 5000) return { ok: false, why: 'письмо слишком длинное' };
  const m = PLACEHOLDER.exec(text);
  if (m) return { ok: false, why: `в письме осталась заглушка «${m[0].slice(0, 40)}»` };
  const letters = text.match(/\p{L}/gu) ?? [];
  const cyrillic = text.match(/\p{Script=Cyrillic}/gu) ?? [];
  if (letters.length === 0 || cyrillic.length / letters.length < 0.6) {
    return { ok: false, why: 'письмо написано не по-русски' };
  }
  if (sources) {
    const what = invented(text, sources);
    if (what)
      return { ok: false, why: `в письме есть ${what}, которого нет ни в резюме, ни в вакансии` };
  }
  const words = text.split(/\s+/).filter((w) => /[\p{L}\p{N}]/u.test(w)).length;
  return { ok: true, text, words };
}
