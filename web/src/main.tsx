// Entry: draws the page into #root under the history router, inside the
// error screen so no drawing failure leaves a blank window. A start address
// is first moved to where its redirects lead (see startPath). The first draw
// is done before the script returns, so the first frame painted is the
// screen itself (a scheduled one let the empty page be styled and painted
// first).
import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { App, startPath } from "./App";
import { ErrorBoundary } from "./components/ErrorBoundary";
import { MotionFeatures } from "./components/MotionFeatures";
import { markHiddenPage } from "./lib/page_visible";
import { hasOnboarded } from "./lib/storage";
import "./index.css";

const start = startPath(window.location.pathname, hasOnboarded());
if (start) window.history.replaceState(window.history.state, "", start + window.location.search + window.location.hash);

markHiddenPage();
const root = createRoot(document.getElementById("root")!);
flushSync(() =>
  root.render(
    <StrictMode>
      <ErrorBoundary>
        <MotionFeatures>
          <BrowserRouter>
            <App />
          </BrowserRouter>
        </MotionFeatures>
      </ErrorBoundary>
    </StrictMode>,
  ),
);
