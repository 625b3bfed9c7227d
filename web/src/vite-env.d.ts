/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_TOLVO_API_URL?: string;
  readonly VITE_TOLVO_WEB_ORIGIN?: string;
}
