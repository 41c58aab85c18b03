// The problem card, and turning any rejection into a problem object to show.
import { isProblemKind, type Problem, type ProblemKind } from "./types";

const SEE_DETAILS = "See the details";
// The native side's general message, for rejections that carry no problem of their own.
export const GENERAL_MESSAGE =
  "Something unexpected came back, so I've stopped there rather than guess. Try again. If it keeps happening, the details below will help whoever looks at it.";
export const UNEXPECTED: ProblemKind = "unexpected";

export function toProblem(reason: unknown): Problem {
  if (typeof reason === "object" && reason !== null) {
    const r = reason as Record<string, unknown>;
    if (typeof r.kind === "string" && typeof r.message === "string" && r.message !== "") {
      return {
        // A kind the page does not know can only be treated as unexpected.
        kind: isProblemKind(r.kind) ? r.kind : UNEXPECTED,
        message: r.message,
        details: typeof r.details === "string" ? r.details : "",
      };
    }
    if (reason instanceof Error) {
      return { kind: UNEXPECTED, message: GENERAL_MESSAGE, details: reason.message };
    }
  }
  const details = typeof reason === "string" ? reason : "";
  return { kind: UNEXPECTED, message: GENERAL_MESSAGE, details };
}

export function ProblemCard({ problem }: { problem: Problem }) {
  return (
    <div class="status status-error" role="alert">
      <p class="problem-message">{problem.message}</p>
      {problem.details !== "" && (
        <details class="problem-details">
          <summary>{SEE_DETAILS}</summary>
          <code>{problem.details}</code>
        </details>
      )}
    </div>
  );
}
