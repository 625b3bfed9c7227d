// The one logout of the page, for the header's button and the settings
// screen's: it asks first, since it wipes profiles, résumés, interview cards
// and statistics for good, and the job sites' sign-ins with them (stopping
// the agent first). When the sign-ins cannot all be removed, nothing of the
// page is wiped and the user is told why, so the logout can be tried again.
import type { NavigateFunction } from "react-router";
import { failureText } from "../lib/agent_screen";
import { HH_RU_KEY } from "../lib/config";
import { alertDialog, clearSignIns, confirmDialog } from "../lib/bridge";
import { resetAll } from "../lib/storage";

export const LOGOUT_QUESTION = `Выйти из аккаунта? Локальные данные поиска сбросятся. Входы на площадки (${HH_RU_KEY} и другие) тоже будут удалены.`;

export async function logOut(navigate: NavigateFunction): Promise<void> {
  if (!(await confirmDialog(LOGOUT_QUESTION))) return;
  try {
    await clearSignIns();
  } catch (failure) {
    alertDialog(
      `Не удалось удалить входы на площадки: ${failureText(failure)}. Данные не сброшены, попробуйте ещё раз.`,
    );
    return;
  }
  resetAll();
  navigate("/onboarding", { replace: true });
}
