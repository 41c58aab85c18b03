// Asks before "Plan another app" clears a plan that no saved document keeps.
import type { RefObject } from "preact";
import { useRef } from "preact/hooks";
import { DialogFrame, useDialog } from "./frame";

export const START_OVER_HEADING = "Start a new plan?";
const START_OVER_TEXT = "This plan isn't saved yet. Starting a new one clears it.";
const KEEP = "Keep this plan";
const START = "Start a new plan";

interface Props {
  onKeep: () => void;
  onStart: () => void;
  returnTo?: RefObject<HTMLElement>;
}

export function StartOverDialog({ onKeep, onStart, returnTo }: Props) {
  const keep = useRef<HTMLButtonElement>(null);
  const card = useDialog({ onEscape: onKeep, initial: keep, returnTo });
  return (
    <DialogFrame card={card} role="alertdialog" headingId="start-over-heading" heading={START_OVER_HEADING}>
      <p id="start-over-text">{START_OVER_TEXT}</p>
      <div class="card-actions">
        <button ref={keep} type="button" class="button button-primary" onClick={onKeep}>
          {KEEP}
        </button>
        <button type="button" class="button" onClick={onStart}>
          {START}
        </button>
      </div>
    </DialogFrame>
  );
}
