// The conversation: the log, the waiting bubble, and the composer or the footer in its place.
import { Component, type ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { Message } from "../model";
import { useDialogs } from "../dialogs/layer";
import { Composer } from "./composer";
import { isNearBottom, pinLast, RUN_CLASS } from "./pinning";

const SECTION_LABEL = "Conversation with Orrin";
const ORRIN = "Orrin";
const YOU = "You";
const THINKING = "Orrin is thinking";
const JUMP = "Jump to latest";
const LOG_LABEL = "Conversation log";

export interface ConversationProps {
  messages: Message[];
  waiting: boolean;
  personName: string | null;
  // Answers whether it took the text; text it did not take stays in the composer.
  onSend: (text: string) => boolean;
  footer?: ComponentChildren;
  after: (message: Message) => ComponentChildren;
}

interface BubbleProps {
  message: Message;
  who: string;
  actions: ComponentChildren;
}

// A message that has not changed is not rendered again: every reply would otherwise diff the
// whole log. Only a bubble with actions (new nodes each render) is redone. A class rather than
// compat's memo, whose import would switch on React's event renaming for the whole page.
class Bubble extends Component<BubbleProps> {
  shouldComponentUpdate(next: BubbleProps): boolean {
    const now = this.props;
    return next.message !== now.message || next.who !== now.who || next.actions !== now.actions;
  }

  render({ message, who, actions }: BubbleProps) {
    return (
      <li class={`bubble bubble-${message.from}`}>
        <span class="bubble-who">{who}</span>
        <p class="bubble-text">{message.text}</p>
        {actions}
      </li>
    );
  }
}

interface LogProps {
  messages: Message[];
  waiting: boolean;
  personName: string | null;
  after: (message: Message) => ComponentChildren;
}

// The log is rendered in runs of this many messages: a reply renders its own run again and
// passes over the others, and WebKit lays out that run and the list of runs, so neither cost
// grows with the interview.
export const RUN = 50;

interface RunProps {
  messages: Message[];
  from: number;
  personName: string | null;
  after: (message: Message) => ComponentChildren;
}

// One run of the log's items, in a box the accessible tree passes over (role none): to a screen
// reader the items are still the list's own.
class Run extends Component<RunProps> {
  shouldComponentUpdate(next: RunProps): boolean {
    const now = this.props;
    if (next.personName !== now.personName || next.from !== now.from) return true;
    const end = Math.min(next.from + RUN, Math.max(next.messages.length, now.messages.length));
    for (let i = next.from; i < end; i++) {
      const message = next.messages[i];
      if (message !== now.messages[i]) return true;
      // Actions are new nodes each time they are given.
      if (next.after !== now.after && (next.after(message) != null || now.after(message) != null)) {
        return true;
      }
    }
    return false;
  }

  render({ messages, from, personName, after }: RunProps) {
    return (
      <div class={RUN_CLASS} role="none">
        {messages.slice(from, from + RUN).map((message) => (
          <Bubble
            key={message.id}
            message={message}
            who={message.from === "orrin" ? ORRIN : (personName ?? YOU)}
            actions={after(message)}
          />
        ))}
      </div>
    );
  }
}

// The log's items, rendered again only when what they show changes: a key typed in the composer
// does not walk the whole log.
class LogItems extends Component<LogProps> {
  shouldComponentUpdate(next: LogProps): boolean {
    const now = this.props;
    return (
      next.messages !== now.messages ||
      next.waiting !== now.waiting ||
      next.personName !== now.personName ||
      next.after !== now.after
    );
  }

  render({ messages, waiting, personName, after }: LogProps) {
    const runs = [];
    for (let from = 0; from < messages.length; from += RUN) {
      runs.push(
        <Run key={from} messages={messages} from={from} personName={personName} after={after} />,
      );
    }
    return (
      <>
        {runs}
        {waiting && (
          <li class="bubble bubble-orrin bubble-waiting" aria-label={THINKING}>
            <span class="bubble-who">{ORRIN}</span>
            <span class="dots" aria-hidden="true">
              <span />
              <span />
              <span />
            </span>
          </li>
        )}
      </>
    );
  }
}

export function ConversationView(props: ConversationProps) {
  const dialogs = useDialogs();
  const { messages, waiting, personName, onSend, footer, after } = props;
  const [text, setText] = useState("");
  const [jump, setJump] = useState(false);
  const pinned = useRef(true);
  const scroller = useRef<HTMLDivElement>(null);
  const log = useRef<HTMLOListElement>(null);
  const input = useRef<HTMLTextAreaElement | null>(null);
  const hasFooter = footer !== undefined && footer !== null && footer !== false;

  const pin = (variant: "normal" | "end") => {
    if (scroller.current && log.current) pinLast(scroller.current, log.current, variant);
  };

  // After every update, before it is painted; not after the jump flag's own change, which
  // comes from a scroll and would pull a long last reply back to its top, nor after a key typed,
  // whose growing composer the observer below meets.
  useLayoutEffect(() => {
    if (pinned.current) pin("normal");
  }, [messages, waiting, personName, footer, after]);

  useEffect(() => {
    if (typeof ResizeObserver === "undefined" || !scroller.current || !log.current) return;
    const observer = new ResizeObserver(() => {
      if (pinned.current) pin("normal");
    });
    observer.observe(scroller.current);
    observer.observe(log.current);
    return () => observer.disconnect();
  }, []);

  // The composer takes the focus when it comes into view and whenever a reply has arrived.
  useEffect(() => {
    if (!waiting && !hasFooter) dialogs.focusUnlessOpen(input.current);
  }, [waiting, hasFooter]);

  const onScroll = () => {
    if (!scroller.current) return;
    pinned.current = isNearBottom(scroller.current);
    setJump(!pinned.current);
  };

  const jumpToLatest = () => {
    pinned.current = true;
    setJump(false);
    pin("normal");
    pin("end");
  };

  const send = () => {
    const answer = text.trim();
    if (answer === "" || waiting) return;
    if (onSend(answer)) setText("");
  };

  return (
    <section class="chat" aria-label={SECTION_LABEL}>
      <div class="chat-scroll-wrap">
        {/* Focusable, so that the keys that scroll reach it without a pointer. */}
        <div
          class="chat-scroll"
          role="group"
          aria-label={LOG_LABEL}
          tabIndex={0}
          ref={scroller}
          onScroll={onScroll}
        >
          {/* WebKit drops the list role of a list drawn without markers unless it is named. */}
          <ol class="chat-log" role="list" aria-live="polite" ref={log}>
            <LogItems messages={messages} waiting={waiting} personName={personName} after={after} />
          </ol>
        </div>
        {jump && (
          <button type="button" class="button jump-to-latest" onClick={jumpToLatest}>
            {JUMP}
          </button>
        )}
      </div>
      {hasFooter ? (
        footer
      ) : (
        <Composer text={text} waiting={waiting} onText={setText} onSend={send} inputRef={input} />
      )}
    </section>
  );
}
