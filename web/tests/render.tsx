// Testing Library's render under the page's motion features (as the entry
// draws it), and inside a memory router with a probe that shows the current
// path.
import { render as draw, type RenderOptions, type RenderResult } from "@testing-library/react";
import type { ReactElement } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { MotionFeatures } from "../src/components/MotionFeatures";

function PathProbe() {
  return <output data-testid="path">{useLocation().pathname}</output>;
}

export function render(ui: ReactElement, options?: RenderOptions): RenderResult {
  return draw(ui, { wrapper: MotionFeatures, ...options });
}

export function renderAt(path: string, routes: ReactElement): RenderResult {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>{routes}</Routes>
      <PathProbe />
    </MemoryRouter>,
  );
}

export * from "@testing-library/react";
export { Route };
