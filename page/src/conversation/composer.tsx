// The form in which the person types an answer.
import type { JSX } from "preact";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";

const LABEL = "Your answer";
const PLACEHOLDER_WAITING = "Orrin is thinking…";
const PLACEHOLDER = "Type your answer. Return sends it.";
const SEND = "Send";
// Characters are counted as Unicode scalar values, as the native side counts them.
export const MAX_ANSWER = 4000;
export const AT_LIMIT =
  "That's as long as one answer can be (4,000 characters). Send this, then tell me the rest in your next one.";

// The text cut to MAX_ANSWER characters. A UTF-16 length within the limit needs no count.
export function cappedAnswer(text: string): string {
  if (text.length <= MAX_ANSWER) return text;
  const characters = [...text];
  return characters.length > MAX_ANSWER ? characters.slice(0, MAX_ANSWER).join("") : text;
}

const atLimit = (text: string) => text.length >= MAX_ANSWER && [...text].length >= MAX_ANSWER;

interface Props {
  text: string;
  waiting: boolean;
  onText: (text: string) => void;
  onSend: () => void;
  inputRef: { current: HTMLTextAreaElement | null };
}

export function Composer({ text, waiting, onText, onSend, inputRef }: Props) {
  const local = useRef<HTMLTextAreaElement | null>(null);
  const measure = useRef<HTMLTextAreaElement>(null);
  const frame = useRef(0);
  const behind = useRef(false);

  // Grow with the text; the stylesheet bounds the height. The height is measured on a hidden copy
  // of the box, laid out apart from the page: resetting the box's own height would lay the whole
  // conversation out twice a key. The box's height is written only when it changes.
  const fit = () => {
    const box = local.current;
    const copy = measure.current;
    if (!box || !copy) return;
    const width = `${box.offsetWidth}px`;
    if (copy.style.width !== width) copy.style.width = width;
    copy.value = box.value;
    const height = `${copy.scrollHeight + copy.offsetHeight - copy.clientHeight}px`;
    if (box.style.height !== height) box.style.height = height;
  };
  // A key after a quiet frame is measured at once; keys that come faster than frames, once a
  // frame, just before it is drawn.
  const nextFrame = () => {
    frame.current = 0;
    if (!behind.current) return;
    behind.current = false;
    fit();
    frame.current = requestAnimationFrame(nextFrame);
  };
  useLayoutEffect(() => {
    if (frame.current) {
      behind.current = true;
      return;
    }
    fit();
    frame.current = requestAnimationFrame(nextFrame);
  }, [text]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const full = atLimit(text);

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
        onInput={(event) => {
          const box = event.currentTarget;
          const kept = cappedAnswer(box.value);
          if (kept !== box.value) box.value = kept;
          onText(kept);
        }}
        aria-describedby={full ? "composer-limit" : undefined}
        onKeyDown={keyDown}
        data-focus-home
      />
      {/* The copy the box's height is measured on: never shown, focused or read out. */}
      <div class="composer-measure" aria-hidden="true">
        <textarea
          class="composer-input"
          rows={2}
          placeholder={waiting ? PLACEHOLDER_WAITING : PLACEHOLDER}
          tabIndex={-1}
          disabled
          ref={measure}
        />
      </div>
      <button type="submit" class="button button-primary" disabled={waiting || text.trim() === ""}>
        {SEND}
      </button>
      {full && (
        <p id="composer-limit" class="composer-limit" role="status">
          {AT_LIMIT}
        </p>
      )}
    </form>
  );
}
