// The root: starts the page-wide subscribers and the theme once, takes
// sign-in results, and routes. Screens inside the frame exist only once the
// user has onboarded; before that every other address leads to onboarding.
import { useEffect, useRef, useState } from "react";
import { Navigate, Route, Routes, useNavigate } from "react-router";
import { Shell } from "./components/Shell";
import { onPageEvent } from "./lib/page_events";
import { subscribeAuth } from "./lib/sign_in_intake";
import { startStatsRecorder } from "./lib/stats";
import { hasOnboarded } from "./lib/storage";
import { startAgentSync } from "./lib/sync";
import { applyTheme, watchSystemTheme } from "./lib/theme";
import Agent from "./routes/Agent";
import Feed from "./routes/Feed";
import Interviews from "./routes/Interviews";
import Onboarding from "./routes/Onboarding";
import Settings from "./routes/Settings";
import Stats from "./routes/Stats";

const LEGACY_PATHS = ["/pipeline", "/dashboard", "/search", "/run"];

// Where the routes below end up for the addresses a window opens on ("/index.html"
// is the shell's), so the page can start there instead of drawing and following
// each redirect in turn; other addresses are left to the routes.
export function startPath(path: string, onboarded: boolean): string | undefined {
  if (path !== "/" && path !== "/index.html") return undefined;
  return onboarded ? "/agent" : "/onboarding";
}

export function App() {
  // Known from the store as the first render is made, so the screen is drawn in
  // that render (a placeholder first cost a render and a commit of its own).
  const [bootstrapped, setBootstrapped] = useState(hasOnboarded);
  // navigate changes with every move; the subscriptions below must not, or
  // a sign-in result could arrive while the listener is being replaced.
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;

  useEffect(() => {
    startStatsRecorder();
    startAgentSync();
    applyTheme();
    watchSystemTheme();
  }, []);

  useEffect(() => {
    const stopAuth = subscribeAuth(() => {
      setBootstrapped(hasOnboarded());
      navigateRef.current("/agent", { replace: true });
    });
    const stopOnboarded = onPageEvent("tq:onboarded", () => setBootstrapped(hasOnboarded()));
    return () => {
      stopAuth();
      stopOnboarded();
    };
  }, []);

  return (
    <Routes>
      <Route path="/" element={<Navigate to={bootstrapped ? "/agent" : "/onboarding"} replace />} />
      <Route path="/onboarding" element={<Onboarding />} />
      {bootstrapped ? (
        <>
          <Route element={<Shell />}>
            <Route path="/agent" element={<Agent />} />
            <Route path="/feed" element={<Feed />} />
            <Route path="/interviews" element={<Interviews />} />
            <Route path="/stats" element={<Stats />} />
            <Route path="/settings" element={<Settings />} />
          </Route>
          {LEGACY_PATHS.map((path) => (
            <Route key={path} path={path} element={<Navigate to="/agent" replace />} />
          ))}
          <Route path="*" element={<Navigate to="/" replace />} />
        </>
      ) : (
        <Route path="*" element={<Navigate to="/onboarding" replace />} />
      )}
    </Routes>
  );
}
