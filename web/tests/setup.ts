// Every test starts from an empty store, real timers and the real clock.
import { cleanup } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, vi } from "vitest";

// Animations finish at once, so closing menus and dialogs is not a matter of timing.
MotionGlobalConfig.skipAnimations = true;

beforeEach(() => {
  window.localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  delete window.tolvo;
});
