// The search profile's role, city and minimum salary, edited from the agent screen.
import { useState } from "react";
import { profileFromDialog } from "../../lib/agent_screen";
import { filled } from "../../lib/blank";
import type { StoredProfile } from "../../lib/types";
import { ModalFooter, ModalShell } from "../../components/ModalShell";
import { TextField } from "../../components/TextField";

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
        <TextField label="Должность" placeholder="ML Engineer" value={role} onChange={setRole} />
        <TextField label="Город" placeholder="Москва" value={city} onChange={setCity} />
        <TextField label="Зарплата от (₽)" placeholder="250000" value={salary} onChange={setSalary} />
      </div>
      <ModalFooter
        confirm="Сохранить"
        disabled={!filled(role)}
        onConfirm={() => props.onSave(profileFromDialog(profile, { role, city, salary }, Date.now()))}
        onCancel={props.onClose}
      />
    </ModalShell>
  );
}
