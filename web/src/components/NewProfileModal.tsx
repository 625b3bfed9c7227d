// The dialog that creates another search profile and switches to it.
import { useState } from "react";
import { ModalFooter, ModalShell } from "./ModalShell";
import { TextField } from "./TextField";
import { digitsToNumber } from "../lib/agent_screen";
import { loadProfiles, saveProfiles, setActiveProfileId } from "../lib/storage";
import type { StoredProfile } from "../lib/types";

function randomBase36(count: number): string {
  return Array.from({ length: count }, () => Math.floor(Math.random() * 36).toString(36)).join("");
}

/** "350 000 ₽" → 350000: only the digits count; no digits gives 0. */
export const salaryFromText = digitsToNumber;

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
        <TextField label="Название профиля" placeholder="iOS Senior" value={name} onChange={setName} />
        <TextField label="Должность" placeholder="iOS Engineer" value={role} onChange={setRole} />
        <TextField label="Город" placeholder="Москва" value={city} onChange={setCity} />
        <TextField label="Зарплата от (₽)" placeholder="350000" value={salary} onChange={setSalary} />
      </div>
      <ModalFooter confirm="Создать и переключиться" disabled={!ready} onConfirm={create} onCancel={onClose} />
    </ModalShell>
  );
}
