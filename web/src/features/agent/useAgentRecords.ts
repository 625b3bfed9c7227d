// What the agent screen shows from the store: the active profile, its résumé,
// the job sites, today's counter, the last event, the agent log, the
// engine's state and the live-mode choice. The page-wide sync writes most of it; the screen reads
// again on each announcement, and after each of its own writes.
import { useCallback, useEffect, useState } from "react";
import { loadLiveMode, saveLiveMode, withSite } from "../../lib/agent_screen";
import { onPageEvent } from "../../lib/page_events";
import { loadPlatforms, loadProfile, loadResume, savePlatforms, saveProfile, saveResume } from "../../lib/storage";
import { loadAgentLog, loadDailySent, loadEngineState, loadLastEvent } from "../../lib/sync";
import type { Platform, StoredProfile } from "../../lib/types";

// A refused write leaves the store as it was; the screen shows the store.
function write(save: () => void) {
  try {
    save();
  } catch {
    /* shown as stored */
  }
}

export function useAgentRecords() {
  const [profile, setProfile] = useState(loadProfile);
  const [resume, setResume] = useState(loadResume);
  const [sites, setSites] = useState(loadPlatforms);
  const [sentToday, setSentToday] = useState(() => loadDailySent().count);
  const [lastEvent, setLastEvent] = useState(loadLastEvent);
  const [log, setLog] = useState(loadAgentLog);
  const [engineState, setEngineState] = useState(loadEngineState);
  const [live, setLive] = useState(loadLiveMode);

  const reread = useCallback(() => {
    setProfile(loadProfile());
    setResume(loadResume());
    setSites(loadPlatforms());
  }, []);

  useEffect(() => {
    const stops = [
      onPageEvent("tq:platforms-updated", () => setSites(loadPlatforms())),
      onPageEvent("tq:daily-sent-updated", () => setSentToday(loadDailySent().count)),
      onPageEvent("tq:last-event-updated", () => setLastEvent(loadLastEvent())),
      onPageEvent("tq:agent-log-updated", () => {
        setLog(loadAgentLog());
        setEngineState(loadEngineState());
      }),
      onPageEvent("tq:profile-switched", reread),
    ];
    return () => {
      for (const stop of stops) stop();
    };
  }, [reread]);

  const storeSites = (next: Platform[]) => {
    write(() => savePlatforms(next));
    setSites(loadPlatforms());
  };

  const addSite = (id: string) => {
    const next = withSite(sites, id);
    if (next !== sites) storeSites(next);
  };

  const uploadPlaceholderResume = () => {
    write(() => saveResume({ filename: "profile.pdf", text: "placeholder", uploadedAt: new Date().toISOString() }));
    setResume(loadResume());
  };

  const storeProfile = (next: StoredProfile) => {
    write(() => saveProfile(next));
    setProfile(loadProfile());
  };

  const flipMode = () => {
    setLive(!live);
    saveLiveMode(!live);
  };

  return {
    profile,
    resume,
    sites,
    sentToday,
    lastEvent,
    log,
    engineState,
    live,
    reread,
    storeSites,
    addSite,
    uploadPlaceholderResume,
    storeProfile,
    flipMode,
  };
}
