// The settings dialog: what happens to error reports.
import type { RefObject } from "preact";
import { useState } from "preact/hooks";
import { MACOS } from "../platform";
import { ProblemCard, toProblem } from "../problem";
import { useSettings } from "../report";
import { SETTINGS, type Problem, type Setting } from "../types";
import { Choices } from "./choices";
import { DialogFrame, useDialog } from "./frame";

export const SETTINGS_HEADING = "Settings";
const REPORTS = "Error reports";
export const FINE_PRINT_MACOS =
  "A report holds only facts about this Mac and what went wrong. It never includes your interview answers or plan.";
export const FINE_PRINT_LINUX =
  "A report holds only facts about this computer and what went wrong. It never includes your interview answers or plan.";
const FINE_PRINT = MACOS ? FINE_PRINT_MACOS : FINE_PRINT_LINUX;
const DONE = "Done";

const LABELS: Record<Setting, string> = { ask: "Ask each time", always: "Always allow", off: "Off" };
export const CHOICES: ReadonlyArray<[Setting, string]> = SETTINGS.map((setting) => [setting, LABELS[setting]]);

interface Props {
  onClose: () => void;
  returnTo?: RefObject<HTMLElement>;
}

export function SettingsDialog({ onClose, returnTo }: Props) {
  const { shown, choose } = useSettings();
  const [problem, setProblem] = useState<Problem | null>(null);
  const card = useDialog({ onEscape: onClose, returnTo });

  const pick = (setting: Setting) => {
    setProblem(null);
    choose(setting).catch((reason: unknown) => setProblem(toProblem(reason)));
  };

  return (
    <DialogFrame card={card} role="dialog" headingId="settings-heading" heading={SETTINGS_HEADING}>
      <Choices legend={REPORTS} name="report-setting" choices={CHOICES} chosen={shown} onChoose={pick} />
      <p class="fine-print">{FINE_PRINT}</p>
      {problem && <ProblemCard problem={problem} />}
      <div class="card-actions">
        <button type="button" class="button button-primary" onClick={onClose}>
          {DONE}
        </button>
      </div>
    </DialogFrame>
  );
}
