// What the page shares with the client and the agent, from the agent's data
// files (which the client embeds): the job sites the add-site dialog offers
// with their names, and the start command's defaults.
import jobSites from "../../../agent/src/job_sites.json";
import shared from "../../../agent/src/shared.json";

export const START_DEFAULTS: { readonly cycleIntervalMs: number; readonly maxPerCycle: number } = shared.start_defaults;

/** Every row but the board's generic key, in table order. */
export const OFFERED_SITES: ReadonlyArray<{ id: string; label: string; note: string }> = jobSites.flatMap(
  (row: { key: string; label?: string; note?: string }) =>
    row.label !== undefined && row.note !== undefined ? [{ id: row.key, label: row.label, note: row.note }] : [],
);

/** The job board's Russian and Kazakh sites: the table's second and third rows. */
export const BOARD_KEYS: readonly [string, string] = [jobSites[1]!.key, jobSites[2]!.key];
