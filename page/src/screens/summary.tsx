// The summary as the interview has it so far: the fields list and the panel beside the chat.
import { useEffect, useRef } from "preact/hooks";
import type { Stage, Summary } from "../types";

type Topic = Exclude<keyof Summary, "title">;

export const ROWS: ReadonlyArray<[Topic, string]> = [
  ["idea", "The idea"],
  ["audience", "Who it's for"],
  ["why", "Why you want it"],
  ["feel", "How it should feel"],
  ["platform", "Where it runs"],
  ["done", 'What "done" looks like'],
];

const TO_DECIDE = "To decide";
const DECIDED_MARK = "✓";
const HEADING = "Your plan so far";
const NO_TITLE = "Your project";
const BADGE_REVIEW = "Ready to check";
const BADGE_INTERVIEW = "Interview in progress";
const IDEAS_HEADING = "Orrin's ideas";
const IDEAS_NOTE = "His ideas, not yours yet. He'll ask about each one.";
const FOOTER = "You decide. Orrin only writes down what you agree to.";

export function SummaryFields({ summary }: { summary: Summary }) {
  return (
    <dl class="summary-fields">
      {ROWS.map(([topic, label]) => {
        const value = summary[topic];
        const decided = value !== "";
        return (
          <div class="summary-field" key={topic} data-topic={topic}>
            <dt>
              {decided ? (
                <span class="summary-mark" aria-hidden="true">
                  {DECIDED_MARK}
                </span>
              ) : (
                <span class="summary-mark summary-mark-open" aria-hidden="true" />
              )}
              {label}
            </dt>
            {decided ? <dd>{value}</dd> : <dd class="summary-empty">{TO_DECIDE}</dd>}
          </div>
        );
      })}
    </dl>
  );
}

interface PanelProps {
  summary: Summary;
  suggestions: string[];
  stage: Stage;
}

const motion = (): ScrollBehavior =>
  matchMedia("(prefers-reduced-motion: reduce)").matches ? "auto" : "smooth";

// After each turn the panel shows what it changed: the first row whose text changed comes into
// view, and the read-back starts from the top. Only the panel scrolls; the focus stays put.
function useFollowChanges(panel: { current: HTMLElement | null }, summary: Summary, stage: Stage) {
  const before = useRef({ summary, stage });
  useEffect(() => {
    const was = before.current;
    before.current = { summary, stage };
    const root = panel.current;
    if (!root) return;
    if (stage === "review" && was.stage !== "review") {
      root.scrollTo({ top: 0, behavior: motion() });
      return;
    }
    const changed = ROWS.find(([topic]) => summary[topic] !== was.summary[topic]);
    if (!changed) return;
    root
      .querySelector(`[data-topic="${changed[0]}"]`)
      ?.scrollIntoView({ block: "nearest", inline: "nearest", behavior: motion() });
  }, [summary, stage]);
}

export function SummaryPanel({ summary, suggestions, stage }: PanelProps) {
  const panel = useRef<HTMLElement>(null);
  useFollowChanges(panel, summary, stage);
  return (
    // Focusable, so that a summary taller than the window scrolls from the keyboard.
    <aside ref={panel} class="summary" aria-labelledby="summary-heading" tabIndex={0}>
      <div class="summary-card">
        <h2 id="summary-heading" class="summary-title">
          {HEADING}
        </h2>
        <p class="summary-project">{summary.title === "" ? NO_TITLE : summary.title}</p>
        {stage === "review" ? (
          <p class="badge badge-review">{BADGE_REVIEW}</p>
        ) : (
          <p class="badge">{BADGE_INTERVIEW}</p>
        )}
        <SummaryFields summary={summary} />
        {suggestions.length > 0 && (
          <section class="suggestions" aria-labelledby="suggestions-heading">
            <h3 id="suggestions-heading">{IDEAS_HEADING}</h3>
            <p class="suggestions-note">{IDEAS_NOTE}</p>
            <ul>
              {suggestions.map((idea, i) => (
                <li key={i}>{idea}</li>
              ))}
            </ul>
          </section>
        )}
        <p class="summary-footer">{FOOTER}</p>
      </div>
    </aside>
  );
}
