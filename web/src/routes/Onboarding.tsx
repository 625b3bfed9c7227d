// Onboarding: a five-step wizard (account, résumé, role, sites, ready) whose
// values live only here until the finish writes them and opens the agent
// screen. "Пропустить (тест)" finishes at once with the values as they stand.
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { AnimatePresence, m } from "motion/react";
import { BrandLogo } from "../components/BrandLogo";
import { FOCUS } from "../components/focus";
import { SidePanel } from "../components/onboarding/SidePanel";
import { StepDots } from "../components/onboarding/StepDots";
import {
  FocusHeading,
  StepAccount,
  StepPlatforms,
  StepProfile,
  StepReady,
  StepResume,
} from "../components/onboarding/Steps";
import {
  finishOnboarding,
  initialValues,
  nextStep,
  previousStep,
  toggleSite,
  type Step,
  type WizardValues,
} from "../lib/onboarding";
import { filled } from "../lib/blank";
import { fileStandIn, hasNoText, readResumeFile } from "../lib/resume_file";

export default function Onboarding() {
  const navigate = useNavigate();
  const [step, setStep] = useState<Step>("account");
  const [values, setValues] = useState<WizardValues>(initialValues);
  const change = (fields: Partial<WizardValues>) => setValues((v) => ({ ...v, ...fields }));
  // Only the file chosen last may set the text; an earlier, slower read is dropped.
  const lastRead = useRef(0);
  const left = useRef(false);
  useEffect(() => {
    left.current = false;
    return () => {
      left.current = true;
    };
  }, []);

  const [moved, setMoved] = useState(false);
  const go = (to: Step) => {
    setMoved(true);
    setStep(to);
  };

  const handleResumeFile = (file: File) => {
    const read = ++lastRead.current;
    change({ resumeFileName: file.name });
    void readResumeFile(file).then((text) => {
      if (left.current || read !== lastRead.current) return;
      change({ resumeText: filled(text) ? text : fileStandIn(file.name, file.size) });
    });
  };

  const finish = () => {
    try {
      finishOnboarding(values);
    } catch {
      // A refused write (storage quota) ends the finish there; the wizard stays.
      return;
    }
    navigate("/agent", { replace: true });
  };

  const props = { values, change, next: () => go(nextStep(step)), back: () => go(previousStep(step)) };

  return (
    <div className="flex h-full">
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="drag flex h-14 shrink-0 items-center gap-2 pr-6 pl-[92px]">
          <BrandLogo />
          <span className="text-sm font-extrabold tracking-tight text-ink">Tolvo</span>
        </div>

        <div className="flex min-h-0 flex-1 flex-col overflow-x-hidden overflow-y-auto px-8">
          <div className="m-auto w-full max-w-[480px] py-6 [@media(max-height:720px)]:py-3">
            <StepDots current={step} />
            <div className="mt-9 [@media(max-height:720px)]:mt-3">
              <FocusHeading.Provider value={moved}>
                <AnimatePresence mode="wait" initial={false}>
                  <m.div
                    key={step}
                    data-testid={`step-${step}`}
                    initial={{ opacity: 0, x: 28 }}
                    animate={{ opacity: 1, x: 0 }}
                    exit={{ opacity: 0, x: -28 }}
                    transition={{ duration: 0.175, ease: "easeOut" }}
                  >
                    {step === "account" && <StepAccount {...props} />}
                    {step === "resume" && <StepResume {...props} onFile={handleResumeFile} />}
                    {step === "profile" && <StepProfile {...props} />}
                    {step === "platforms" && (
                      <StepPlatforms
                        {...props}
                        toggle={(id) => setValues((v) => ({ ...v, sites: toggleSite(v.sites, id) }))}
                      />
                    )}
                    {step === "ready" && (
                      <StepReady
                        resumeHasNoText={hasNoText({ filename: values.resumeFileName, text: values.resumeText })}
                        back={props.back}
                        launch={finish}
                      />
                    )}
                  </m.div>
                </AnimatePresence>
              </FocusHeading.Provider>
            </div>
          </div>
        </div>

        <div className="flex h-11 shrink-0 items-center justify-between [@media(max-height:720px)]:h-9 gap-4 border-t border-line px-8 text-[11px]">
          <span className="truncate text-ink-faint">
            Продолжая, вы соглашаетесь с условиями сервиса. Данные поиска хранятся на этом компьютере.
          </span>
          <button
            type="button"
            onClick={finish}
            className={`shrink-0 rounded font-semibold text-ink-muted underline underline-offset-4 hover:text-ink ${FOCUS}`}
          >
            Пропустить (тест)
          </button>
        </div>
      </div>

      <div className="hidden min-w-0 flex-[1.05] min-[1024px]:block">
        <SidePanel />
      </div>
    </div>
  );
}
