// The frame around the five screens: a header that doubles as the window's
// title bar (drag region, room for the window buttons on the left) with the
// navigation tabs, the profile switcher, the account button and logout.
import { Component, createRef, useEffect, useState, type ReactNode } from "react";
import { NavLink, Outlet, useLocation, useNavigate } from "react-router";
import { GUEST_INITIALS } from "../lib/config";
import { onPageEvent } from "../lib/page_events";
import { loadProfile, loadSession } from "../lib/storage";
import { BrandLogo } from "./BrandLogo";
import { AgentIcon, FeedIcon, GearIcon, InterviewsIcon, LogoutIcon, StatsIcon } from "./icons";
import { logOut } from "./logout";
import { ProfileSwitcher } from "./ProfileSwitcher";

const TABS: Array<{ to: string; label: string; icon: ReactNode }> = [
  { to: "/agent", label: "Агент", icon: <AgentIcon /> },
  { to: "/feed", label: "Лента", icon: <FeedIcon /> },
  { to: "/interviews", label: "Собеседования", icon: <InterviewsIcon /> },
  { to: "/stats", label: "Статистика", icon: <StatsIcon /> },
];

/** Initials and first name for the account button. */
export function accountLabel(name: string | undefined): { initials: string; firstName: string } {
  if (!name) return { initials: GUEST_INITIALS, firstName: "Гость" };
  const space = name.indexOf(" ");
  return {
    initials: name.slice(0, 2).toUpperCase(),
    firstName: space < 0 ? name : name.slice(0, space),
  };
}

function AccountButton() {
  const navigate = useNavigate();
  const session = loadSession();
  const name = session ? session.name : loadProfile()?.name;
  const { initials, firstName } = accountLabel(typeof name === "string" ? name : undefined);
  return (
    <button
      type="button"
      title="Настройки и аккаунт"
      onClick={() => navigate("/settings")}
      className="no-drag flex shrink-0 items-center gap-2 rounded-lg px-1.5 py-1 hover:bg-overlay/5"
    >
      <span className="flex h-7 w-7 items-center justify-center rounded-md bg-gradient-to-br from-accent to-accent-cool text-[11px] font-extrabold whitespace-pre text-black">
        {initials}
      </span>
      {/* At the smallest window sizes the header has no room for the name. */}
      <span className="max-w-[96px] truncate text-xs font-semibold text-ink max-[999px]:hidden">{firstName}</span>
      <span className="text-ink-muted">
        <GearIcon />
      </span>
    </button>
  );
}

function LogoutButton() {
  const navigate = useNavigate();
  return (
    <button
      type="button"
      title="Выйти"
      onClick={() => void logOut(navigate)}
      className="no-drag flex h-8 w-8 shrink-0 items-center justify-center rounded-lg text-ink-muted hover:bg-overlay/5 hover:text-ink"
    >
      <LogoutIcon />
    </button>
  );
}

// The underline glides from the tab that was active to the new one, as a shared-layout
// animation would, without motion's layout code: the old underline's box is read just
// before the move is committed, and the new one is animated from it. At rest it is laid
// out by its tab alone, so font loads and window sizes need nothing.
const UNDERLINE = "[data-tab-underline]";
const GLIDE = { duration: 450, easing: "cubic-bezier(0.4, 0, 0.1, 1)" };

class TabNav extends Component<{ path: string; children: ReactNode }> {
  private nav = createRef<HTMLElement>();

  getSnapshotBeforeUpdate(before: { path: string }): DOMRect | null {
    if (before.path === this.props.path) return null;
    return this.nav.current?.querySelector(UNDERLINE)?.getBoundingClientRect() ?? null;
  }

  componentDidUpdate(_props: unknown, _state: unknown, from: DOMRect | null): void {
    const bar = from && this.nav.current?.querySelector<HTMLElement>(UNDERLINE);
    const tab = bar?.parentElement?.getBoundingClientRect();
    if (!from || !bar || !tab) return;
    const to = bar.getBoundingClientRect();
    if (Math.abs(to.left - from.left) < 0.5 && Math.abs(to.width - from.width) < 0.5) return;
    const left = (box: DOMRect) => `${box.left - tab.left}px`;
    const right = (box: DOMRect) => `${tab.right - box.right}px`;
    // jsdom has no animations.
    bar.animate?.({ left: [left(from), left(to)], right: [right(from), right(to)] }, GLIDE);
  }

  render() {
    return (
      <nav ref={this.nav} className="flex h-full shrink-0 items-stretch gap-0.5 whitespace-nowrap">
        {this.props.children}
      </nav>
    );
  }
}

export function Shell() {
  // The header reads the session and the active profile as it draws: it
  // draws again on every move between screens and on a profile switch.
  const { pathname } = useLocation();
  const [, redraw] = useState(0);
  useEffect(() => onPageEvent("tq:profile-switched", () => redraw((n) => n + 1)), []);

  return (
    <div className="flex h-full flex-col overflow-hidden">
      <header className="drag flex h-14 shrink-0 items-center gap-4 border-b border-line bg-bg-0/80 pr-4 pl-[92px] backdrop-blur-md">
        <div className="flex shrink-0 items-center gap-2">
          <BrandLogo />
          <span className="text-sm font-extrabold tracking-tight text-ink">Tolvo</span>
        </div>
        <TabNav path={pathname}>
          {TABS.map((tab) => (
            <NavLink
              key={tab.to}
              to={tab.to}
              className={({ isActive }) =>
                `no-drag relative flex items-center gap-1.5 px-2.5 text-[13px] font-semibold ${
                  isActive ? "text-ink" : "text-ink-muted hover:text-ink-dim"
                }`
              }
            >
              {({ isActive }) => (
                <>
                  {tab.icon}
                  {tab.label}
                  {isActive && (
                    <span
                      data-tab-underline=""
                      className="absolute right-2.5 bottom-0 left-2.5 h-0.5 rounded-full bg-gradient-to-r from-accent to-accent-cool"
                    />
                  )}
                </>
              )}
            </NavLink>
          ))}
        </TabNav>
        <div className="flex-1" />
        {/* At the smallest window sizes the profile switcher gives up width, cutting its texts. */}
        <div className="flex min-w-0 items-center gap-1.5">
          <ProfileSwitcher />
          <AccountButton />
          <LogoutButton />
        </div>
      </header>
      <main className="min-h-0 flex-1 overflow-hidden">
        <Outlet />
      </main>
    </div>
  );
}
