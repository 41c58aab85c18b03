// The report prompt: asks whether to send a report about a trouble that just happened.
import { useRef, useState } from "preact/hooks";
import { ProblemCard, toProblem } from "../problem";
import type { EventType, Problem, Trouble } from "../types";
import { DialogFrame, useDialog } from "./frame";
import type { PictureBridge } from "./picture";
import { PictureChoice, usePicture } from "./picture";

export const PROMPT_HEADING = "Something went wrong";
const ASK = "Send a report to Orrin support? This never includes your interview answers or plan.";
const PICTURE_CAPTION = "Only Orrin's window is in it.";
const SEND_THIS_TIME = "Send this time";
const ALWAYS_ALLOW = "Always allow";
const DONT_SEND = "Don't send";

export const REASONS: Record<EventType, string> = {
  crash: "Orrin Preview stopped unexpectedly the last time it was open.",
  "interview-http": "Orrin couldn't get his reply from his server.",
  "plan-http": "Orrin couldn't write up your plan.",
  "ui-exception": "Part of this window stopped working the way it should.",
  "save-failed": "The file couldn't be saved.",
  "feedback-failed": "Your feedback couldn't be sent.",
};

interface Props {
  trouble: Trouble;
  pictures: PictureBridge;
  // Each is given whether a picture is held; a rejection stays in the prompt as its problem.
  onSend: (picture: boolean) => Promise<unknown>;
  onAlways: (picture: boolean) => Promise<unknown>;
  // Given whether the prompt holds a picture of its own, which alone it may drop.
  onDont: (picture: boolean) => void;
}

const ignore = () => {};

export function ReportPrompt({ trouble, pictures, onSend, onAlways, onDont }: Props) {
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const flow = usePicture(pictures, setProblem);
  const sendButton = useRef<HTMLButtonElement>(null);
  const card = useDialog({
    onEscape: () => {
      if (!busy) onDont(flow.picture !== null);
    },
    initial: sendButton,
  });

  if (flow.taking) return null;

  const run = (action: (picture: boolean) => Promise<unknown>) => {
    setBusy(true);
    setProblem(null);
    action(flow.picture !== null).catch((reason: unknown) => {
      setProblem(toProblem(reason));
      setBusy(false);
    });
  };

  const togglePicture = (on: boolean) => {
    if (on) {
      setProblem(null);
      flow.take();
    } else {
      flow.forget().catch(ignore);
    }
  };

  return (
    <DialogFrame card={card} role="alertdialog" headingId="report-heading" heading={PROMPT_HEADING}>
      <p>{REASONS[trouble.event]}</p>
      <p>{ASK}</p>
      <PictureChoice
        flow={flow}
        checked={flow.picture !== null}
        caption={PICTURE_CAPTION}
        onToggle={togglePicture}
      />
      {problem && <ProblemCard problem={problem} />}
      <div class="card-actions">
        <button
          ref={sendButton}
          type="button"
          class="button button-primary"
          disabled={busy}
          onClick={() => run(onSend)}
        >
          {SEND_THIS_TIME}
        </button>
        <button type="button" class="button" disabled={busy} onClick={() => run(onAlways)}>
          {ALWAYS_ALLOW}
        </button>
        <button type="button" class="button button-quiet" disabled={busy} onClick={() => onDont(flow.picture !== null)}>
          {DONT_SEND}
        </button>
      </div>
    </DialogFrame>
  );
}
