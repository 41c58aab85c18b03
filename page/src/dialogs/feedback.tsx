// The feedback dialog: what the note is about, the words, and a picture of the window if wanted.
import type { RefObject } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Bridge } from "../bridge";
import { ProblemCard, UNEXPECTED, toProblem } from "../problem";
import { FEEDBACK_KINDS, type FeedbackKind, type Problem } from "../types";
import { DialogFrame, useDialog } from "./frame";
import { Choices } from "./choices";
import { PictureChoice, usePicture } from "./picture";

export const FEEDBACK_HEADING = "Send feedback";
const THANKS = "Thanks. It's on its way to the people who build Orrin.";
const CLOSE = "Close";
const ABOUT = "What's it about?";
const TELL_US = "Tell us more";
const PLACEHOLDER = "What happened, or what would make it better?";
const PICTURE_CAPTION = "This is the picture that will be sent. Only Orrin's window is in it.";
const SEND = "Send";
const SENDING = "Sending…";
const CANCEL = "Cancel";

const LABELS: Record<FeedbackKind, string> = {
  looks: "Looks and feel",
  confused: "Something confused me",
  broke: "Something broke",
};
export const KINDS: ReadonlyArray<[FeedbackKind, string]> = FEEDBACK_KINDS.map((kind) => [kind, LABELS[kind]]);

// Characters are counted as Unicode scalar values, as the native side counts them.
export const MAX_NOTE = 4000;

export interface FeedbackSender {
  takePicture: Bridge["takePicture"];
  dropPicture: Bridge["dropPicture"];
  send: Bridge["sendFeedback"];
}

interface Props {
  sender: FeedbackSender;
  onClose: () => void;
  onSendFailed: (kind: string) => void;
  returnTo?: RefObject<HTMLElement>;
}

const ignore = () => {};

function capped(text: string): string {
  const characters = [...text];
  return characters.length > MAX_NOTE ? characters.slice(0, MAX_NOTE).join("") : text;
}

export function FeedbackDialog({ sender, onClose, onSendFailed, returnTo }: Props) {
  const [kind, setKind] = useState<FeedbackKind | null>(null);
  const [text, setText] = useState("");
  const [include, setInclude] = useState(false);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const picture = usePicture(sender, (failed) => {
    setProblem(failed);
    setInclude(false);
  });

  // Not while the note is on its way: a failed send must find it still here.
  const cancel = () => {
    if (sending) return;
    if (picture.picture !== null) picture.forget().catch(ignore);
    onClose();
  };
  const card = useDialog({ onEscape: sent ? onClose : cancel, returnTo });
  // The thanks view replaces the form and the Send button that had the focus: Close takes it, so
  // the keys still work and a screen reader tells of the thanks.
  const close = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (sent) close.current?.focus();
  }, [sent]);

  if (picture.taking) return null;

  const trimmed = text.trim();
  const allowed =
    kind !== null && !sending && !picture.taking && (trimmed !== "" || picture.picture !== null);

  const submit = (event: Event) => {
    event.preventDefault();
    if (!allowed) return;
    setSending(true);
    setProblem(null);
    sender.send(kind, trimmed, picture.picture !== null).then(
      () => {
        setSent(true);
        setSending(false);
      },
      (reason: unknown) => {
        const failed = toProblem(reason);
        setProblem(failed);
        setSending(false);
        onSendFailed(failed.kind || UNEXPECTED);
      },
    );
  };

  const togglePicture = (on: boolean) => {
    setInclude(on);
    if (on) {
      setProblem(null);
      picture.take();
    } else {
      picture.forget().catch((reason: unknown) => setProblem(toProblem(reason)));
    }
  };

  return (
    <DialogFrame card={card} role="dialog" headingId="feedback-heading" heading={FEEDBACK_HEADING}>
      {sent ? (
        <>
          <p id="feedback-thanks" class="status status-ok">{THANKS}</p>
          <div class="card-actions">
            <button
              type="button"
              ref={close}
              class="button button-primary"
              aria-describedby="feedback-thanks"
              onClick={onClose}
            >
              {CLOSE}
            </button>
          </div>
        </>
      ) : (
        <form onSubmit={submit}>
          <Choices legend={ABOUT} name="feedback-kind" choices={KINDS} chosen={kind} onChoose={setKind} />
          <label class="field-label" for="feedback-text">
            {TELL_US}
          </label>
          <textarea
            id="feedback-text"
            class="composer-input feedback-text"
            rows={4}
            placeholder={PLACEHOLDER}
            value={text}
            onInput={(event) => {
              const box = event.currentTarget;
              const kept = capped(box.value);
              if (kept !== box.value) box.value = kept;
              setText(kept);
            }}
          />
          <PictureChoice flow={picture} checked={include} caption={PICTURE_CAPTION} onToggle={togglePicture} />
          {problem && <ProblemCard problem={problem} />}
          <div class="card-actions">
            <button type="submit" class="button button-primary" disabled={!allowed}>
              {sending ? SENDING : SEND}
            </button>
            <button type="button" class="button" disabled={sending} onClick={cancel}>
              {CANCEL}
            </button>
          </div>
        </form>
      )}
    </DialogFrame>
  );
}
