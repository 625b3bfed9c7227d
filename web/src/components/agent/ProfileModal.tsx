// The search profile's role, city and minimum salary, edited from the agent screen.
import { useState } from "react";
import { profileFromDialog } from "../../lib/agent_screen";
import type { StoredProfile } from "../../lib/types";
import { ModalShell } from "../ModalShell";

function Field(props: { label: string; placeholder: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="block">
      <span className="mb-1 block text-xs font-semibold text-ink-muted">{props.label}</span>
      <input
        value={props.value}
        placeholder={props.placeholder}
        onChange={(e) => props.onChange(e.target.value)}
        className="w-full rounded-lg border border-input-border bg-input-bg px-3 py-2 text-sm text-ink placeholder:text-ink-faint focus:border-accent focus:outline-none"
      />
    </label>
  );
}

export function ProfileModal(props: {
  profile: StoredProfile | undefined;
  onSave: (profile: StoredProfile) => void;
  onClose: () => void;
}) {
  const { profile } = props;
  const [role, setRole] = useState(typeof profile?.role === "string" ? profile.role : "");
  const [city, setCity] = useState(
    Array.isArray(profile?.cities) && typeof profile.cities[0] === "string" ? profile.cities[0] : "",
  );
  const [salary, setSalary] = useState(String(profile?.salaryFrom ?? 0));

  return (
    <ModalShell title="Профиль поиска" subtitle="кого ищем" onClose={props.onClose}>
      <div className="mt-5 space-y-3">
        <Field label="Должность" placeholder="ML Engineer" value={role} onChange={setRole} />
        <Field label="Город" placeholder="Москва" value={city} onChange={setCity} />
        <Field label="Зарплата от (₽)" placeholder="250000" value={salary} onChange={setSalary} />
      </div>
      <div className="mt-6 flex justify-end gap-2">
        <button
          type="button"
          onClick={props.onClose}
          className="rounded-lg px-4 py-2 text-sm font-semibold text-ink-dim hover:bg-overlay/5"
        >
          Отмена
        </button>
        <button
          type="button"
          disabled={role === ""}
          onClick={() => props.onSave(profileFromDialog(profile, { role, city, salary }, Date.now()))}
          className="rounded-lg bg-accent px-4 py-2 text-sm font-semibold text-black disabled:cursor-not-allowed disabled:opacity-40"
        >
          Сохранить
        </button>
      </div>
    </ModalShell>
  );
}
