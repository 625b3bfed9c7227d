// The one logout of the page, for the header's button and the settings
// screen's: it asks first, since it wipes profiles, résumés, interview cards
// and statistics for good.
import type { NavigateFunction } from "react-router";
import { confirmDialog } from "../lib/bridge";
import { resetAll } from "../lib/storage";

export const LOGOUT_QUESTION = "Выйти из аккаунта? Локальные данные поиска сбросятся.";

export async function logOut(navigate: NavigateFunction): Promise<void> {
  if (!(await confirmDialog(LOGOUT_QUESTION))) return;
  resetAll();
  navigate("/onboarding", { replace: true });
}
