// Build-time settings of the page. Each can be set for a build through the
// named VITE_ variable; the defaults are the values a plain build ships with.

import { BOARD_KEYS } from "./shared_facts";

const env = import.meta.env;

/** Base address of the maker's backend; also handed to the agent as apiUrl. */
export const BACKEND_URL: string = env.VITE_TOLVO_API_URL || "http://localhost:3000";

/** Origin of the web sign-in site whose window messages the page accepts. */
export const WEB_SIGN_IN_ORIGIN: string = env.VITE_TOLVO_WEB_ORIGIN || "https://varnel.ru";

/** E-mail stored for a shell sign-in result that carries none. */
export const SHELL_PLACEHOLDER_EMAIL = "user@tolvo.local";

/** E-mail stored for a web sign-in message that carries none. */
export const WEB_PLACEHOLDER_EMAIL = "guest@tolvo.local";

/** Initials shown on the account button with neither a session nor a profile. */
export const GUEST_INITIALS = "TL";

/** The job board's Russian site; the only site the agent is started with. */
export const HH_RU_KEY: string = BOARD_KEYS[0];

/** The job board's Kazakh site, offered beside the Russian one. */
export const HH_KZ_KEY: string = BOARD_KEYS[1];

/** The system the shell is built for, named on the settings screen's closing line. */
export const PLATFORM_NAME = "Linux";

/** The product's version, as the shell's package declares it. */
export const APP_VERSION = "0.1.0";
