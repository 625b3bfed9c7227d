// The header's search-profile switcher: shows the active profile, lists the
// others, and opens the dialog for a new one.
import { useEffect, useRef, useState } from "react";
import { AnimatePresence, m } from "motion/react";
import { loadActiveProfileId, loadProfiles, setActiveProfileId } from "../lib/storage";
import { onPageEvent } from "../lib/page_events";
import { isRecord, type StoredProfile } from "../lib/types";
import { ChevronIcon, PersonIcon, PlusIcon } from "./icons";
import { NewProfileModal } from "./NewProfileModal";

function readProfiles() {
  return {
    profiles: loadProfiles().filter(isRecord) as unknown as StoredProfile[],
    activeId: loadActiveProfileId(),
  };
}

function withCity(text: string, profile: StoredProfile): string {
  const city = Array.isArray(profile.cities) ? profile.cities[0] : undefined;
  return city ? `${text} · ${city}` : text;
}

export function ProfileSwitcher() {
  const [{ profiles, activeId }, setState] = useState(readProfiles);
  const [open, setOpen] = useState(false);
  const [creating, setCreating] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);

  useEffect(() => onPageEvent("tq:profile-switched", () => setState(readProfiles())), []);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  const active = profiles.find((p) => p.id === activeId) ?? profiles[0];
  const others = profiles.filter((p) => p !== active);

  const choose = (id: string) => {
    setActiveProfileId(id);
    setOpen(false);
  };

  return (
    <div ref={root} className="no-drag relative min-w-0">
      <button
        ref={toggle}
        type="button"
        title="Профиль поиска"
        onClick={() => setOpen((v) => !v)}
        className="flex w-full max-w-[220px] min-w-0 items-center gap-2 rounded-lg border border-card-border bg-card-bg px-2.5 py-1.5 text-left hover:bg-card-bg-hover"
      >
        <span className="text-ink-muted">
          <PersonIcon />
        </span>
        <span className="min-w-0 flex-1">
          <span className="block truncate text-xs font-semibold text-ink">{active?.name || "Без профиля"}</span>
          <span className="block truncate text-[11px] text-ink-muted">{active?.role || "Создать профиль"}</span>
        </span>
        <span className="text-ink-faint">
          <ChevronIcon />
        </span>
      </button>
      <AnimatePresence>
        {open && (
          <m.div
            role="menu"
            initial={{ opacity: 0, y: -4 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: -4 }}
            transition={{ duration: 0.12 }}
            className="absolute top-full right-0 z-40 mt-2 w-[260px] overflow-hidden rounded-xl border border-card-border-strong bg-bg-2 shadow-2xl"
          >
            {active && (
              <div className="border-b border-line px-3 py-2.5">
                <div className="text-[10px] font-bold tracking-wider text-accent uppercase">Активный</div>
                <div className="truncate text-sm font-semibold text-ink">{active.name}</div>
                <div className="truncate text-xs text-ink-muted">{withCity(active.role, active)}</div>
              </div>
            )}
            <div className="max-h-[260px] overflow-y-auto">
              {others.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  role="menuitem"
                  onClick={() => choose(p.id)}
                  className="block w-full px-3 py-2 text-left hover:bg-overlay/5"
                >
                  <span className="block truncate text-sm text-ink">{p.name}</span>
                  <span className="block truncate text-xs text-ink-muted">{withCity(p.role || "—", p)}</span>
                </button>
              ))}
            </div>
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setOpen(false);
                setCreating(true);
              }}
              className="flex w-full items-center gap-2 border-t border-line px-3 py-2.5 text-left text-sm font-semibold text-accent hover:bg-overlay/5"
            >
              <PlusIcon />
              Новый профиль
            </button>
          </m.div>
        )}
      </AnimatePresence>
      {creating && (
        <NewProfileModal
          onClose={() => {
            setCreating(false);
            // The menu item that opened the dialog is gone; focus goes back to the switcher.
            toggle.current?.focus();
          }}
        />
      )}
    </div>
  );
}
