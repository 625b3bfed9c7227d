// The dialog that creates another search profile and switches to it.
import { useState } from "react";
import { ModalShell } from "./ModalShell";
import { loadProfiles, saveProfiles, setActiveProfileId } from "../lib/storage";
import type { StoredProfile } from "../lib/types";

function randomBase36(count: number): string {
  return Array.from({ length: count }, () => Math.floor(Math.random() * 36).toString(36)).join("");
}

/** "350 000 ₽" → 350000: only the digits count; no digits gives 0. */
export function salaryFromText(text: string): number {
  const digits = text.replace(/\D/g, "");
  return digits === "" ? 0 : Number(digits);
}

export function buildNewProfile(fields: { name: string; role: string; city: string; salary: string }): StoredProfile {
  const city = fields.city.trim();
  return {
    id: `p_${Date.now()}_${randomBase36(4)}`,
    name: fields.name.trim(),
    role: fields.role.trim(),
    cities: city === "" ? [] : [city],
    salaryFrom: salaryFromText(fields.salary),
    remoteOk: true,
    blacklist: [],
  };
}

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

export function NewProfileModal({ onClose }: { onClose: () => void }) {
  const [name, setName] = useState("");
  const [role, setRole] = useState("");
  const [city, setCity] = useState("");
  const [salary, setSalary] = useState("");
  const ready = name.trim() !== "" && role.trim() !== "";

  const create = () => {
    if (!ready) return;
    const profile = buildNewProfile({ name, role, city, salary });
    saveProfiles([...loadProfiles(), profile]);
    setActiveProfileId(profile.id);
    onClose();
  };

  return (
    <ModalShell title="Новый профиль" subtitle="можно держать несколько направлений и переключаться" onClose={onClose}>
      <div className="mt-5 space-y-3">
        <Field label="Название профиля" placeholder="iOS Senior" value={name} onChange={setName} />
        <Field label="Должность" placeholder="iOS Engineer" value={role} onChange={setRole} />
        <Field label="Город" placeholder="Москва" value={city} onChange={setCity} />
        <Field label="Зарплата от (₽)" placeholder="350000" value={salary} onChange={setSalary} />
      </div>
      <div className="mt-6 flex justify-end gap-2">
        <button
          type="button"
          onClick={onClose}
          className="rounded-lg px-4 py-2 text-sm font-semibold text-ink-dim hover:bg-overlay/5"
        >
          Отмена
        </button>
        <button
          type="button"
          onClick={create}
          disabled={!ready}
          className="rounded-lg bg-accent px-4 py-2 text-sm font-semibold text-black disabled:cursor-not-allowed disabled:opacity-40"
        >
          Создать и переключиться
        </button>
      </div>
    </ModalShell>
  );
}
