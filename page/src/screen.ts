// Which screen the app shows for a state of the interview.
import type { InterviewState } from "./model";

export type Screen =
  | { kind: "full"; message: string }
  | { kind: "plan"; closing?: string }
  | { kind: "workspace" };

export function pickScreen(state: InterviewState): Screen {
  if (state.problem?.kind === "full") return { kind: "full", message: state.problem.message };
  if (state.stage === "complete") {
    const closing = state.messages.findLast((m) => m.from === "orrin")?.text;
    return closing === undefined ? { kind: "plan" } : { kind: "plan", closing };
  }
  return { kind: "workspace" };
}
