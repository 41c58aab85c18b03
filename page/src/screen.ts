// Which screen the app shows for a state of the interview.
import type { InterviewState } from "./model";

export type Screen =
  | { screen: "full"; message: string }
  | { screen: "plan"; closing?: string }
  | { screen: "workspace" };

export function pickScreen(state: InterviewState): Screen {
  if (state.problem?.kind === "full") return { screen: "full", message: state.problem.message };
  if (state.stage === "complete") {
    const closing = state.messages.findLast((m) => m.from === "orrin")?.text;
    return closing === undefined ? { screen: "plan" } : { screen: "plan", closing };
  }
  return { screen: "workspace" };
}
