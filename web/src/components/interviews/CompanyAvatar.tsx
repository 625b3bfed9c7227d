// A company's initial in a circle of a colour picked by that initial.
import { companyAvatar } from "../../lib/interview_board";

export function CompanyAvatar({ company }: { company: unknown }) {
  const { letter, color } = companyAvatar(company);
  return (
    <span
      data-testid="avatar"
      className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full border text-xs font-extrabold"
      style={{
        color,
        borderColor: `color-mix(in srgb, ${color} 35%, transparent)`,
        background: `color-mix(in srgb, ${color} 12%, transparent)`,
      }}
    >
      {letter}
    </span>
  );
}
