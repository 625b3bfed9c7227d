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
  /\[[^\]\n]{1,80}\]|\{\{?[^}\n]{0,80}\}\}?|<[^>\n]{1,80}>|_{3,}|X{3,}|\bTODO\b|lorem ipsum|(ваше|ваша|вашей|вашего)\s+(имя|компани[яи]|фамилия)/i;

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
  /(?:^|[^\p{L}])(?:ООО|АО|ПАО|ЗАО|ОАО|ИП|НКО)\s+(?:«([^»\n]{2,60})»|(\p{Lu}[\p{L}-]*(?:\s+\p{Lu}[\p{L}-]*)?))/gu;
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
  for (const re of [LEGAL_FORM, QUOTED]) {
    for (const m of text.matchAll(re)) {
      const raw = (m[1] ?? m[2] ?? '').trim();
      const name = normal(raw);
      // Names decline in Russian: compare their stems.
      const stem = name
        .split(/\s+/)
        .map((w) => (w.length > 4 ? w.slice(0, w.length - 2) : w))
        .join(' ');
      if (!hay.includes(stem)) return `«${raw}»`;
    }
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
