// The app element: top bar, status strip, the waitlist problem and the screen of the moment.
import { useEffect, useRef, useState } from "preact/hooks";
import type { Bridge } from "./bridge";
import { FeedbackDialog } from "./dialogs/feedback";
import type { FeedbackSender } from "./dialogs/feedback";
import { SettingsDialog } from "./dialogs/settings";
import { ProblemCard, toProblem } from "./problem";
import { useReport } from "./report";
import { pickScreen } from "./screen";
import { FullScreen } from "./screens/full";
import { PlanScreen } from "./screens/plan";
import { Workspace } from "./screens/workspace";
import type { Problem } from "./types";
import { useInterview } from "./use-interview";

const BRAND = "Orrin Preview";
const NOTE_PLAN = "Your plan";
const NOTE_INTERVIEW = "Plan your app";
const SETTINGS = "Settings";
const FEEDBACK = "Feedback";
const RESTARTED = "#restarted";
// The window's menu items Settings… and Feedback… open the page's own dialogs by this event,
// whose detail names the dialog.
export const MENU_EVENT = "orrin-menu";

export function App({ bridge }: { bridge: Bridge }) {
  const report = useReport();
  const model = useInterview(bridge, report);
  const state = model.state;
  // The window started this page again after its web process ended.
  useEffect(() => {
    if (location.hash === RESTARTED) void model.restore();
  }, []);
  const [waitlistProblem, setWaitlistProblem] = useState<Problem | null>(null);
  // Open flags of the feedback and settings dialogs, raised from the status strip.
  const [feedbackOpen, setFeedbackOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const settingsButton = useRef<HTMLButtonElement>(null);
  const feedbackButton = useRef<HTMLButtonElement>(null);
  const [sender] = useState<FeedbackSender>(() => ({
    takePicture: bridge.takePicture,
    dropPicture: bridge.dropPicture,
    send: bridge.sendFeedback,
  }));

  useEffect(() => {
    const open = (event: Event) => {
      // One dialog at a time, as the strip's buttons behind an open dialog cannot be pressed.
      if (feedbackOpen || settingsOpen) return;
      const dialog = (event as CustomEvent<unknown>).detail;
      if (dialog === "settings") setSettingsOpen(true);
      if (dialog === "feedback") setFeedbackOpen(true);
    };
    window.addEventListener(MENU_EVENT, open);
    return () => window.removeEventListener(MENU_EVENT, open);
  }, [feedbackOpen, settingsOpen]);

  const onWaitlist = () => {
    setWaitlistProblem(null);
    bridge.openWaitlist().catch((reason: unknown) => setWaitlistProblem(toProblem(reason)));
  };

  const screen = pickScreen(state);
  return (
    <div class="app">
      <header class="topbar">
        <span class="brand">{BRAND}</span>
        <span class="topbar-note">{state.stage === "complete" ? NOTE_PLAN : NOTE_INTERVIEW}</span>
      </header>
      <div class="status-strip">
        <span class="strip-feedback">
          <button
            ref={settingsButton}
            type="button"
            class="button button-quiet"
            onClick={() => setSettingsOpen(true)}
          >
            {SETTINGS}
          </button>
          <button
            ref={feedbackButton}
            type="button"
            class="button button-quiet"
            onClick={() => setFeedbackOpen(true)}
          >
            {FEEDBACK}
          </button>
        </span>
      </div>
      {waitlistProblem && (
        <div class="export-note">
          <ProblemCard problem={waitlistProblem} />
        </div>
      )}
      {screen.kind === "full" && <FullScreen message={screen.message} onWaitlist={onWaitlist} />}
      {screen.kind === "plan" && (
        <PlanScreen
          bridge={bridge}
          summary={state.summary}
          closing={screen.closing}
          onWaitlist={onWaitlist}
          onStartOver={model.startOver}
          saved={state.saved}
          onSaved={model.markSaved}
        />
      )}
      {screen.kind === "workspace" && <Workspace model={model} />}
      {feedbackOpen && (
        <FeedbackDialog
          sender={sender}
          onClose={() => setFeedbackOpen(false)}
          onSendFailed={(kind) => report({ event: "feedback-failed", code: kind })}
          returnTo={feedbackButton}
        />
      )}
      {settingsOpen && (
        <SettingsDialog onClose={() => setSettingsOpen(false)} returnTo={settingsButton} />
      )}
    </div>
  );
}
