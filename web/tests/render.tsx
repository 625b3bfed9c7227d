// Testing Library's render inside a memory router, with a probe that shows
// the current path.
import { render, type RenderResult } from "@testing-library/react";
import type { ReactElement } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";

function PathProbe() {
  return <output data-testid="path">{useLocation().pathname}</output>;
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
