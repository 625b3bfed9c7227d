// The wizard's progress: one dot per step, done ones ticked, the current one
// ringed and pulsing, joined by lines that fill once a step is done.
import { Fragment, type ReactNode } from "react";
import { STEPS, STEP_LABEL, type Step } from "../../lib/onboarding";

function Svg({ children }: { children: ReactNode }) {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} aria-hidden>
      {children}
    </svg>
  );
}

const ICON: Record<Step, ReactNode> = {
  account: (
    <Svg>
      <circle cx="12" cy="8" r="4" />
      <path d="M4 21c0-4 4-6 8-6s8 2 8 6" strokeLinecap="round" />
    </Svg>
  ),
  resume: (
    <Svg>
      <path d="M6 3h8l4 4v14H6z" strokeLinejoin="round" />
      <path d="M9 12h6M9 16h6" strokeLinecap="round" />
    </Svg>
  ),
  profile: (
    <Svg>
      <circle cx="12" cy="12" r="8" />
      <circle cx="12" cy="12" r="4" />
      <circle cx="12" cy="12" r="0.5" />
    </Svg>
  ),
  platforms: (
    <Svg>
      <path d="M12 3l9 5-9 5-9-5z" strokeLinejoin="round" />
      <path d="M3 13l9 5 9-5" strokeLinejoin="round" />
    </Svg>
  ),
  ready: (
    <Svg>
      <path d="M12 3c4 2 6 6 6 10l-3 3H9l-3-3c0-4 2-8 6-10z" strokeLinejoin="round" />
      <path d="M9 19l-1 2M15 19l1 2" strokeLinecap="round" />
      <circle cx="12" cy="10" r="1.5" />
    </Svg>
  ),
};

const TICK = (
  <Svg>
    <path d="M5 12l5 5 9-10" strokeWidth={3} strokeLinecap="round" strokeLinejoin="round" />
  </Svg>
);

export function StepDots({ current }: { current: Step }) {
  const at = STEPS.indexOf(current);
  return (
    <ol className="flex items-start" aria-label="Шаги">
      {STEPS.map((step, i) => {
        const done = i < at;
        const now = i === at;
        return (
          <Fragment key={step}>
            {i > 0 && (
              <li aria-hidden className="mt-[15px] h-px flex-1 bg-line">
                <div className={`h-px bg-accent transition-all duration-300 ${i <= at ? "w-full" : "w-0"}`} />
              </li>
            )}
            <li
              className="flex w-14 flex-col items-center gap-1.5"
              aria-current={now ? "step" : undefined}
              data-testid="step-dot"
              data-state={done ? "done" : now ? "current" : "later"}
            >
              <span className="relative flex h-8 w-8 items-center justify-center">
                {now && <span className="step-pulse absolute inset-0 rounded-full bg-accent/30" />}
                <span
                  className={`relative flex h-8 w-8 items-center justify-center rounded-full ${
                    done
                      ? "bg-accent text-black"
                      : now
                        ? "bg-bg-2 text-accent ring-2 ring-accent shadow-[0_0_14px_var(--accent-dim)]"
                        : "bg-bg-2 text-ink-faint ring-1 ring-line"
                  }`}
                >
                  {done ? TICK : ICON[step]}
                </span>
              </span>
              <span
                className={`text-[10px] font-bold tracking-wider uppercase ${
                  done ? "text-accent" : now ? "text-ink" : "text-ink-faint"
                }`}
              >
                {STEP_LABEL[step]}
              </span>
            </li>
          </Fragment>
        );
      })}
    </ol>
  );
}
