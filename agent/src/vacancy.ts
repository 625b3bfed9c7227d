// A vacancy as the agent handles it, in the backend's Vacancy shape plus the
// board's own facts that decide whether it can be applied to here.

export interface Vacancy {
  id: string;
  url: string;
  source: string;
  title: string;
  company: string;
  city?: string;
  remote?: boolean;
  salaryFrom?: number;
  salaryTo?: number;
  currency?: string;
  description: string;
  requirements?: string;
}

export interface BoardFacts {
  external_apply: boolean;
  has_test: boolean;
  archived: boolean;
  letter_required: boolean;
}

// How the feed names a vacancy: role and company.
export function vacancy_label(v: Pick<Vacancy, 'title' | 'company'>): string {
  return v.company ? `${v.title} · ${v.company}` : v.title;
}

const CURRENCY: Record<string, string> = {
  RUR: '₽',
  RUB: '₽',
  KZT: '₸',
  USD: '$',
  EUR: '€',
  UZS: 'сум',
  BYR: 'Br',
};

function grouped(n: number): string {
  return Math.round(n)
    .toString()
    .replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

export function salary_text(v: Pick<Vacancy, 'salaryFrom' | 'salaryTo' | 'currency'>): string {
  const cur = v.currency ? (CURRENCY[v.currency] ?? v.currency) : '';
  const tail = cur ? ` ${cur}` : '';
  if (v.salaryFrom && v.salaryTo) return `${grouped(v.salaryFrom)}–${grouped(v.salaryTo)}${tail}`;
  if (v.salaryFrom) return `от ${grouped(v.salaryFrom)}${tail}`;
  if (v.salaryTo) return `до ${grouped(v.salaryTo)}${tail}`;
  return 'не указана';
}

// Plain text of the board's HTML description, for prompts.
export function html_to_text(html: string): string {
  return html
    .replace(/<(script|style)[^>]*>[\s\S]*?<\/\1>/gi, ' ')
    .replace(/<\s*(br|\/p|\/li|\/h\d|\/div)\s*\/?>/gi, '\n')
    .replace(/<li[^>]*>/gi, '• ')
    .replace(/<[^>]+>/g, ' ')
    .replace(/&nbsp;/g, ' ')
    .replace(/&quot;/g, '"')
    .replace(/&#39;|&apos;/g, "'")
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&amp;/g, '&')
    .replace(/[ \t]+/g, ' ')
    .replace(/\s*\n\s*/g, '\n')
    .trim();
}

const SALARY_CURRENCY: [RegExp, string][] = [
  [/^(₽|руб)/i, 'RUR'],
  [/^₸/, 'KZT'],
  [/^(\$|usd)/i, 'USD'],
  [/^(€|eur)/i, 'EUR'],
];

function amount(s: string): number | undefined {
  const n = Number(s.replace(/[\s\u00a0\u202f]/g, ''));
  return Number.isFinite(n) && n > 0 ? n : undefined;
}

// The salary a card or a vacancy page writes in words: "200 000 – 300 000 ₽",
// "от 250 000 ₽", "до 100 000 ₽", "от 200 000 до 300 000 ₽".
export function parse_salary(text: string): Pick<Vacancy, 'salaryFrom' | 'salaryTo' | 'currency'> {
  const num = '(\\d[\\d\\s\\u00a0\\u202f]*\\d|\\d)';
  const cur = '\\s*(₽|руб|₸|\\$|€|USD|EUR)';
  const patterns: [RegExp, (m: RegExpExecArray) => [string?, string?, string?]][] = [
    [new RegExp(`от\\s*${num}\\s*до\\s*${num}${cur}`, 'iu'), (m) => [m[1], m[2], m[3]]],
    [new RegExp(`${num}\\s*[–—-]\\s*${num}${cur}`, 'iu'), (m) => [m[1], m[2], m[3]]],
    [new RegExp(`от\\s*${num}${cur}`, 'iu'), (m) => [m[1], undefined, m[2]]],
    [new RegExp(`до\\s*${num}${cur}`, 'iu'), (m) => [undefined, m[1], m[2]]],
  ];
  for (const [re, parts] of patterns) {
    const m = re.exec(text);
    if (!m) continue;
    const [from, to, c] = parts(m);
    const out: Pick<Vacancy, 'salaryFrom' | 'salaryTo' | 'currency'> = {};
    const f = from ? amount(from) : undefined;
    const t = to ? amount(to) : undefined;
    if (f) out.salaryFrom = f;
    if (t) out.salaryTo = t;
    const code = SALARY_CURRENCY.find(([r]) => r.test(c ?? ''))?.[1];
    if (code) out.currency = code;
    return out;
  }
  return {};
}
