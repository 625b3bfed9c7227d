// A drafted letter is sent only when it reads as a finished Russian letter:
// not empty, not absurdly long, and without template gaps left by the model.

export type LetterCheck = { ok: true; text: string; words: number } | { ok: false; why: string };

const PLACEHOLDER =
  /\[[^\]\n]{1,80}\]|\{\{?[^}\n]{0,80}\}\}?|<[^>\n]{1,80}>|_{3,}|X{3,}|\bTODO\b|lorem ipsum|(ваше|ваша|вашей|вашего)\s+(имя|компани[яи]|фамилия)/i;

export function clean_letter(raw: string): string {
  let t = raw.replace(/\r\n?/g, '\n').trim();
  // Models like to wrap the answer in a code fence or in quotes.
  const fence = /^```[a-zA-Z]*\n([\s\S]*?)\n```$/.exec(t);
  if (fence) t = fence[1]!.trim();
  if (/^["«].*["»]$/s.test(t)) t = t.slice(1, -1).trim();
  return t.replace(/\n{3,}/g, '\n\n');
}

export function check_letter(raw: unknown): LetterCheck {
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
  const words = text.split(/\s+/).filter((w) => /[\p{L}\p{N}]/u.test(w)).length;
  return { ok: true, text, words };
}
