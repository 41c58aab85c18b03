// The form in which the person types an answer.
import type { JSX } from "preact";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";

const LABEL = "Your answer";
const PLACEHOLDER_WAITING = "Orrin is thinking…";
const PLACEHOLDER = "Type your answer. Return sends it.";
const SEND = "Send";

interface Props {
  text: string;
  waiting: boolean;
  onText: (text: string) => void;
  onSend: () => void;
  inputRef: { current: HTMLTextAreaElement | null };
}

export function Composer({ text, waiting, onText, onSend, inputRef }: Props) {
  const local = useRef<HTMLTextAreaElement | null>(null);
  const sizing = useRef(0);

  // Grow with the text; the stylesheet bounds the height. Measured once a frame, just before it
  // is drawn, however many keys came since: each measure lays the page out.
  useLayoutEffect(() => {
    if (sizing.current) return;
    sizing.current = requestAnimationFrame(() => {
      sizing.current = 0;
      const box = local.current;
      if (!box) return;
      box.style.height = "auto";
      box.style.height = `${box.scrollHeight + box.offsetHeight - box.clientHeight}px`;
    });
  }, [text]);
  useEffect(() => () => cancelAnimationFrame(sizing.current), []);

  const submit = (event: Event) => {
    event.preventDefault();
    onSend();
  };
  const keyDown = (event: JSX.TargetedKeyboardEvent<HTMLTextAreaElement>) => {
    // keyCode 229 marks a key that an input method is still composing.
    if (event.key !== "Enter" || event.shiftKey || event.isComposing || event.keyCode === 229) {
      return;
    }
    event.preventDefault();
    onSend();
  };

  return (
    <form class="composer" onSubmit={submit}>
      <textarea
        class="composer-input"
        aria-label={LABEL}
        rows={2}
        value={text}
        disabled={waiting}
        placeholder={waiting ? PLACEHOLDER_WAITING : PLACEHOLDER}
        ref={(el) => {
          local.current = el;
          inputRef.current = el;
        }}
        onInput={(event) => onText(event.currentTarget.value)}
        onKeyDown={keyDown}
        data-focus-home
      />
      <button type="submit" class="button button-primary" disabled={waiting || text.trim() === ""}>
        {SEND}
      </button>
    </form>
  );
}
