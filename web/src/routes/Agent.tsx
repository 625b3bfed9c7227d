// The agent screen: readiness, the job sites and their sign-in, test or live
// mode, start and pause, today's progress and the last event. Site statuses,
// the counter and the last event come from the store, which the page-wide
// sync keeps; the run (features/agent) is restored from the native status
// when the screen opens. The screen itself holds only which dialog is open.
import { useState } from "react";
import {
  AddPlatformModal,
  DailyCard,
  ErrorLine,
  Heading,
  LaunchCard,
  ProfileModal,
  ReadinessCard,
  SitesCard,
  text,
  TroubleLine,
  underWay,
  useAgentRecords,
  useAgentRun,
} from "../features/agent";
import {
  agentTrouble,
  engineOutage,
  formatElapsedNumeric,
  formatLastEvent,
  isStaleAuthEvent,
} from "../lib/agent_screen";
import { filled } from "../lib/blank";
import { isRecord, type Platform, type StoredProfile } from "../lib/types";

export default function Agent() {
  const records = useAgentRecords();
  const { run, error, stopped, startedAt, runSince, ...agent } = useAgentRun();
  const [profileOpen, setProfileOpen] = useState(false);
  const [addOpen, setAddOpen] = useState(false);

  const { profile, resume, lastEvent, live } = records;
  const siteList = records.sites.filter(isRecord) as Platform[];
  const connected = siteList.filter((s) => s.status === "connected");
  const ready = filled(profile?.role) && filled(resume?.text) && connected.length > 0;

  const elapsed = startedAt !== undefined ? formatElapsedNumeric(startedAt, Date.now()) : undefined;
  // What the agent itself reported: a run whose every step fails, or whose
  // engine does not answer, is not "going".
  const trouble =
    underWay(run) && runSince !== undefined
      ? (engineOutage(records.engineState, runSince) ?? agentTrouble(records.log, runSince))
      : undefined;
  const lastLine = lastEvent && !isStaleAuthEvent(lastEvent, siteList) ? formatLastEvent(lastEvent) : "";

  const saveProfileFromDialog = (next: StoredProfile) => {
    records.storeProfile(next);
    setProfileOpen(false);
  };

  const addSite = (id: string) => {
    records.addSite(id);
    setAddOpen(false);
  };

  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto max-w-[1040px] px-8 py-7">
        <Heading
          profile={profile}
          run={run}
          ready={ready}
          troubled={trouble !== undefined}
          stopped={run === "error" && stopped}
          elapsed={elapsed}
          onProfile={() => setProfileOpen(true)}
        />
        {trouble && <TroubleLine trouble={trouble} />}
        {error !== undefined && <ErrorLine error={error} onReset={agent.resetError} />}

        <div className="mt-6 grid grid-cols-2 gap-4">
          <ReadinessCard
            profile={profile}
            resume={resume}
            connected={connected.length}
            listed={siteList.length}
            onUpload={records.uploadPlaceholderResume}
            onReread={records.reread}
          />
          <SitesCard
            sites={siteList}
            onAdd={() => setAddOpen(true)}
            onSignIn={agent.signIn}
            onRemove={(index) => records.storeSites(siteList.filter((_, i) => i !== index))}
          />
          <LaunchCard
            run={run}
            ready={ready}
            live={live}
            onStart={() => {
              if (ready) agent.start(live);
            }}
            onPause={agent.pause}
            onFlipMode={records.flipMode}
          />
          <DailyCard sentToday={records.sentToday} lastLine={lastLine} />
        </div>
      </div>

      {profileOpen && (
        <ProfileModal profile={profile} onSave={saveProfileFromDialog} onClose={() => setProfileOpen(false)} />
      )}
      {addOpen && (
        <AddPlatformModal listed={siteList.map((s) => text(s.id))} onAdd={addSite} onClose={() => setAddOpen(false)} />
      )}
    </div>
  );
}
