// The colour theme: stored under tolvo.theme, applied as data-theme on the
// root element ("light" switches the colours; anything else shows dark), and
// followed live while the stored choice is "system". The page's theme colour follows it:
// the shell paints the window's frame, where it draws one, in that colour.

import { KEYS, readText, writeText } from "./storage";
import type { Theme } from "./types";

const LIGHT_QUERY = "(prefers-color-scheme: light)";

export function loadTheme(): Theme {
  return (readText(KEYS.theme) || "dark") as Theme;
}

export function saveTheme(theme: Theme): void {
  writeText(KEYS.theme, theme);
  applyTheme(theme);
}

function systemIsLight(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(LIGHT_QUERY).matches;
}

export function effectiveTheme(theme: Theme): string {
  if (theme === "system") return systemIsLight() ? "light" : "dark";
  return theme;
}

export function applyTheme(theme: Theme = loadTheme()): void {
  const root = document.documentElement;
  root.setAttribute("data-theme", effectiveTheme(theme));
  const edge = getComputedStyle(root).getPropertyValue("--bg-0").trim();
  const meta = document.querySelector<HTMLMetaElement>('meta[name="theme-color"]');
  if (meta && edge) meta.content = edge;
}

let watching = false;

export function watchSystemTheme(): void {
  if (watching || typeof window.matchMedia !== "function") return;
  watching = true;
  window.matchMedia(LIGHT_QUERY).addEventListener("change", () => {
    if (loadTheme() === "system") applyTheme("system");
  });
}
