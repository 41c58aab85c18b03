// The plan screen: the plan written once per showing, and the two saves.
import { useEffect, useRef, useState } from "preact/hooks";
import type { Bridge } from "../bridge";
import { useDialogs } from "../dialogs/layer";
import { focusIsLost } from "../focus";
import { ProblemCard, toProblem } from "../problem";
import { useReport } from "../report";
import type { Keep, Problem, Summary, WrittenPlan } from "../types";
import { StartOverDialog } from "../dialogs/start-over";
import { SummaryFields } from "./summary";

export const WAITLIST = "Join the waitlist – full build Dec 15";
const NO_TITLE = "Your app plan";
const WRITING = "Orrin is writing up his approach and your next steps…";
const TRY_AGAIN = "Try again";
const APPROACH = "Orrin's approach";
const NEXT_STEPS = "Next steps";
const SAVE_PLAN = "Save plan";
const SAVE_CONVERSATION = "Download conversation";
const COPY_PLAN = "Copy plan";
const COPY_CONVERSATION = "Copy conversation";
const COPIED: Record<Keep, string> = { plan: "Plan copied.", conversation: "Conversation copied." };
const SAVING = "Saving…";
const SAVED_BEFORE = "Saved to ";
const SAVED_AFTER = ".";
const PLAN_ANOTHER = "Plan another app";

type PlanState =
  | { state: "writing" }
  | { state: "done"; written: WrittenPlan }
  | { state: "failed"; problem: Problem };

type SaveResult = { saved: string } | { copied: Keep } | { problem: Problem } | null;

interface Props {
  bridge: Pick<Bridge, "writePlan" | "saveFile" | "copyDocument">;
  summary: Summary;
  closing?: string;
  onWaitlist: () => void;
  onStartOver: () => void;
  // Whether a document of this plan was saved; a new plan asks first while none was.
  saved?: boolean;
  onSaved?: () => void;
}

export function PlanScreen({ bridge, summary, closing, onWaitlist, onStartOver, saved = false, onSaved }: Props) {
  const report = useReport();
  const dialogs = useDialogs();
  const [plan, setPlan] = useState<PlanState>({ state: "writing" });
  const [saving, setSaving] = useState<Keep | null>(null);
  const [result, setResult] = useState<SaveResult>(null);
  // Answers that arrive after the screen has gone are dropped.
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );

  const write = () => {
    setPlan({ state: "writing" });
    bridge.writePlan().then(
      (written) => {
        if (shown.current) setPlan({ state: "done", written });
      },
      (reason: unknown) => {
        if (!shown.current) return;
        const problem = toProblem(reason);
        setPlan({ state: "failed", problem });
        if (problem.kind !== "full") report({ event: "plan-http", code: problem.kind });
      },
    );
  };
  useEffect(write, []);

  // The new screen takes the focus at its heading, so the keyboard starts from the plan.
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    if (focusIsLost()) dialogs.focusUnlessOpen(heading.current);
  }, []);

  // A focused button that turns disabled loses the focus; once the save settles, give it back
  // to the pressed button so the keyboard goes on from there, unless the focus has moved on.
  const buttonOf = {
    plan: useRef<HTMLButtonElement>(null),
    conversation: useRef<HTMLButtonElement>(null),
  };
  const pressed = useRef<Keep | null>(null);
  useEffect(() => {
    if (saving !== null || pressed.current === null) return;
    const button = buttonOf[pressed.current].current;
    pressed.current = null;
    if (focusIsLost()) dialogs.focusUnlessOpen(button);
  }, [saving]);

  const save = (keep: Keep) => {
    pressed.current = keep;
    setSaving(keep);
    setResult(null);
    bridge.saveFile(keep).then(
      (path) => {
        if (!shown.current) return;
        setResult(path === null ? null : { saved: path });
        setSaving(null);
        if (path !== null) onSaved?.();
      },
      (reason: unknown) => {
        if (!shown.current) return;
        const problem = toProblem(reason);
        setResult({ problem });
        setSaving(null);
        report({ event: "save-failed", code: problem.kind });
      },
    );
  };

  // The document goes to the clipboard at once; no folder window, so nothing to wait through.
  const copy = (keep: Keep) => {
    setResult(null);
    bridge.copyDocument(keep).then(
      () => {
        if (shown.current) setResult({ copied: keep });
      },
      (reason: unknown) => {
        if (!shown.current) return;
        const problem = toProblem(reason);
        setResult({ problem });
        report({ event: "save-failed", code: problem.kind });
      },
    );
  };

  const [asking, setAsking] = useState(false);
  const another = useRef<HTMLButtonElement>(null);
  const planAnother = () => (saved ? onStartOver() : setAsking(true));

  const canSave = plan.state === "done" && saving === null;
  return (
    <main class="centre">
      <section class="card plan-card" aria-labelledby="plan-heading">
        <h1 id="plan-heading" ref={heading} tabIndex={-1} data-focus-home>{summary.title === "" ? NO_TITLE : summary.title}</h1>
        {closing !== undefined && <p class="plan-closing">{closing}</p>}
        <SummaryFields summary={summary} />
        {plan.state === "writing" && (
          <p class="fine-print" aria-busy="true">
            {WRITING}
          </p>
        )}
        {plan.state === "failed" && (
          <div class="choice-bar-problem">
            <ProblemCard problem={plan.problem} />
            <button type="button" class="button button-primary" onClick={write}>
              {TRY_AGAIN}
            </button>
          </div>
        )}
        {plan.state === "done" && (
          <>
            <section class="plan-section" aria-labelledby="approach-heading">
              <h2 id="approach-heading">{APPROACH}</h2>
              <p>{plan.written.approach}</p>
            </section>
            <section class="plan-section" aria-labelledby="steps-heading">
              <h2 id="steps-heading">{NEXT_STEPS}</h2>
              <ol>
                {plan.written.nextSteps.map((step, i) => (
                  <li key={i}>{step}</li>
                ))}
              </ol>
            </section>
          </>
        )}
        {result !== null && "saved" in result && (
          <p class="status status-ok">
            {SAVED_BEFORE}
            {result.saved}
            {SAVED_AFTER}
          </p>
        )}
        {result !== null && "copied" in result && (
          <p class="status status-ok">{COPIED[result.copied]}</p>
        )}
        {result !== null && "problem" in result && <ProblemCard problem={result.problem} />}
        <div class="card-actions plan-files">
          <button
            ref={buttonOf.plan}
            type="button"
            class="button button-primary"
            disabled={!canSave}
            onClick={() => save("plan")}
          >
            {saving === "plan" ? SAVING : SAVE_PLAN}
          </button>
          <button type="button" class="button" disabled={!canSave} onClick={() => copy("plan")}>
            {COPY_PLAN}
          </button>
          <button
            ref={buttonOf.conversation}
            type="button"
            class="button button-primary"
            disabled={!canSave}
            onClick={() => save("conversation")}
          >
            {saving === "conversation" ? SAVING : SAVE_CONVERSATION}
          </button>
          <button
            type="button"
            class="button"
            disabled={!canSave}
            onClick={() => copy("conversation")}
          >
            {COPY_CONVERSATION}
          </button>
        </div>
        <div class="card-actions">
          <button type="button" class="button" onClick={onWaitlist}>
            {WAITLIST}
          </button>
          <button ref={another} type="button" class="button button-quiet" onClick={planAnother}>
            {PLAN_ANOTHER}
          </button>
        </div>
      </section>
      {asking && (
        <StartOverDialog onKeep={() => setAsking(false)} onStart={onStartOver} returnTo={another} />
      )}
    </main>
  );
}
