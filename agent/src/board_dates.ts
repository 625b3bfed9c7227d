// Dates as the board's pages write them, in plain text: "12 марта",
// "12 марта 2025", "вчера", "сегодня, 10:15", "02.03.2026", a bare time. Read
// in the machine's local time; null when nothing in the text reads as a date.

const MONTHS = [
  'январ',
  'феврал',
  'март',
  'апрел',
  'ма',
  'июн',
  'июл',
  'август',
  'сентябр',
  'октябр',
  'ноябр',
  'декабр',
];

const DAY_MS = 24 * 60 * 60 * 1000;

function month_of(word: string): number {
  const w = word.toLowerCase();
  // "мая"/"май" share their stem with nothing else; check the longer stems first.
  for (let i = 0; i < MONTHS.length; i++) {
    if (i !== 4 && w.startsWith(MONTHS[i]!)) return i;
  }
  return w === 'мая' || w === 'май' ? 4 : -1;
}

export function parse_board_date(raw: string, now: Date = new Date()): Date | null {
  const text = raw.replace(/[\u00a0\u202f]/g, ' ').toLowerCase();
  const time = /(?:^|[^\d])([01]?\d|2[0-3]):([0-5]\d)(?!\d)/.exec(text);
  const hours = time ? Number(time[1]) : 0;
  const minutes = time ? Number(time[2]) : 0;
  const at = (y: number, m: number, d: number): Date | null => {
    const r = new Date(y, m, d, hours, minutes);
    return r.getFullYear() === y && r.getMonth() === m && r.getDate() === d ? r : null;
  };
  const rel = /позавчера|вчера|сегодня/.exec(text);
  if (rel) {
    const back = rel[0] === 'позавчера' ? 2 : rel[0] === 'вчера' ? 1 : 0;
    const d = new Date(now.getTime() - back * DAY_MS);
    return at(d.getFullYear(), d.getMonth(), d.getDate());
  }
  const named = /(\d{1,2})\s+([а-яё]+)(?:\s+(\d{4}))?/.exec(text);
  if (named) {
    const m = month_of(named[2]!);
    if (m >= 0) {
      const day = Number(named[1]);
      if (named[3]) return at(Number(named[3]), m, day);
      // Without a year the date is the latest one not after tomorrow.
      const this_year = at(now.getFullYear(), m, day);
      if (this_year && this_year.getTime() <= now.getTime() + DAY_MS) return this_year;
      return at(now.getFullYear() - 1, m, day);
    }
  }
  const dotted = /(\d{1,2})\.(\d{1,2})\.(\d{2}|\d{4})(?!\d)/.exec(text);
  if (dotted) {
    const y = Number(dotted[3]);
    return at(y < 100 ? 2000 + y : y, Number(dotted[2]) - 1, Number(dotted[1]));
  }
  if (time) return at(now.getFullYear(), now.getMonth(), now.getDate());
  return null;
}
