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
