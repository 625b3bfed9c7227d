// The agent screen's parts, the run behind it and the records it shows.
export { AddPlatformModal } from "./AddPlatformModal";
export { DailyCard } from "./DailyCard";
export { Heading } from "./Heading";
export { LaunchCard } from "./LaunchCard";
export { ErrorLine, TroubleLine } from "./Notices";
export { ProfileModal } from "./ProfileModal";
export { ReadinessCard } from "./ReadinessCard";
export { SitesCard } from "./SitesCard";
export { underWay } from "./run_state";
export { text } from "./text";
export { useAgentRecords } from "./useAgentRecords";
export { useAgentRun } from "./useAgentRun";
