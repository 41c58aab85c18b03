// The conversation beside the summary, with the footer slot decided on every change.
import { useEffect, useRef, useState } from "preact/hooks";
import { useDialogs } from "../dialogs/layer";
import { focusIsLost } from "../focus";
import { ConversationView } from "../conversation/view";
import type { InterviewModel, Message } from "../model";
import { ProblemCard } from "../problem";
import { SummaryPanel } from "./summary";

const SKIP = "Skip";
const SAY_IT_DIFFERENTLY = "Say it differently";
const TRY_AGAIN = "Try again";
const READBACK_QUESTION = "Is the summary right?";
const CHANGE_SOMETHING = "Change something";
const THATS_RIGHT = "That's right";
export const AGREED = "That's right.";
// The screen's own heading, for those who move by headings; the top bar shows the same words.
const HEADING = "Plan your app";

export function Workspace({ model }: { model: InterviewModel }) {
  const dialogs = useDialogs();
  const state = model.state;
  const [, redraw] = useState(0);
  // "Change something" holds only until the stage next changes value.
  const changing = useRef(false);
  const seenStage = useRef(state.stage);
  if (seenStage.current !== state.stage) {
    seenStage.current = state.stage;
    changing.current = false;
  }

  const last = state.messages[state.messages.length - 1];
  // The bar that takes the composer's place has the focus on its main button, so the focus does
  // not fall to the page when the composer goes.
  const primary = useRef<HTMLButtonElement>(null);
  const chat = useRef<HTMLElement | null>(null);
  let footer = null;
  let bar: "problem" | "readback" | null = null;
  if (state.problem) {
    bar = "problem";
    footer = (
      <div class="choice-bar choice-bar-problem">
        <ProblemCard problem={state.problem} />
        {state.problem.kind === "toolSaid" && last?.from === "you" && model.canRephrase && (
          <button type="button" class="button" onClick={model.rephrase}>
            {SAY_IT_DIFFERENTLY}
          </button>
        )}
        <button
          ref={primary}
          type="button"
          class="button button-primary"
          onClick={model.retry}
          data-focus-home
        >
          {TRY_AGAIN}
        </button>
      </div>
    );
  } else if (!state.waiting && state.stage === "review" && !changing.current) {
    bar = "readback";
    footer = (
      <div class="choice-bar">
        <span class="choice-bar-label">{READBACK_QUESTION}</span>
        <button
          type="button"
          class="button"
          onClick={() => {
            changing.current = true;
            redraw((n) => n + 1);
          }}
        >
          {CHANGE_SOMETHING}
        </button>
        <button
          ref={primary}
          type="button"
          class="button button-primary"
          onClick={() => model.answer(AGREED)}
          data-focus-home
        >
          {THATS_RIGHT}
        </button>
      </div>
    );
  }

  useEffect(() => {
    if (bar === null) return;
    chat.current = primary.current?.closest(".chat") ?? null;
    if (focusIsLost(chat.current)) dialogs.focusUnlessOpen(primary.current);
  }, [bar]);

  const after = (message: Message) =>
    message.id === 0 && state.naming && !state.waiting ? (
      <div class="bubble-actions">
        <button type="button" class="button button-quiet" onClick={model.skipName}>
          {SKIP}
        </button>
      </div>
    ) : null;

  return (
    <main class="workspace">
      <h1 class="visually-hidden">{HEADING}</h1>
      <ConversationView
        messages={state.messages}
        waiting={state.waiting}
        personName={state.name}
        onSend={model.answer}
        footer={footer}
        after={after}
      />
      <SummaryPanel summary={state.summary} suggestions={state.suggestions} stage={state.stage} />
    </main>
  );
}
