// The frame every floating dialog shares, and how the keyboard's focus behaves while one is open.
import type { ComponentChildren, RefObject } from "preact";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import type { OpenDialog } from "../focus";
import { focusHome, focusIsLost, tabStops } from "../focus";
import { isTab } from "../tab-wrap";
import { useDialogs } from "./layer";

interface DialogOptions {
  // Escape while this dialog is the topmost one.
  onEscape: () => void;
  // Where the focus goes when the dialog opens; its first stop otherwise.
  initial?: RefObject<HTMLElement>;
  // Where the focus goes back to when the dialog closes; what had it before otherwise.
  returnTo?: RefObject<HTMLElement>;
}

// For the life of the dialog component (also while it draws nothing, as when a picture is taken):
// the focus moves in when it opens, Tab and Shift+Tab go round inside it, Escape does what the
// dialog says, and the focus goes back where it came from when it closes.
export function useDialog({ onEscape, initial, returnTo }: DialogOptions): RefObject<HTMLElement> {
  const dialogs = useDialogs();
  const card = useRef<HTMLElement>(null);
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useEffect(() => {
    const first = () => {
      const root = card.current;
      if (!root) return;
      const target = initial?.current ?? tabStops(root)[0] ?? root;
      target.focus();
    };
    const self: OpenDialog = {
      focusFirst: first,
      contains: (node) => card.current?.contains(node) ?? false,
    };
    // Taken once the screens below have settled their own focus for this update.
    const before = document.activeElement;
    // The card as last drawn: its ref is already cleared when the dialog closes.
    const drawn = card.current;
    const reachable = drawn?.parentElement ? dialogs.inertBehind(drawn.parentElement) : () => {};
    dialogs.enter(self);
    first();

    const onKey = (event: KeyboardEvent) => {
      const root = card.current;
      if (!dialogs.isTopmost(self) || !root) return;
      if (event.key === "Escape") {
        event.preventDefault();
        escape.current();
        return;
      }
      if (!isTab(event)) return;
      const stops = tabStops(root);
      if (stops.length === 0) {
        event.preventDefault();
        return;
      }
      const at = stops.indexOf(document.activeElement as HTMLElement);
      if (event.shiftKey && at <= 0) {
        event.preventDefault();
        stops[stops.length - 1].focus();
      } else if (!event.shiftKey && (at < 0 || at === stops.length - 1)) {
        event.preventDefault();
        stops[0].focus();
      }
    };
    // Focus that lands outside (a click on the backdrop, a screen that moves it) comes back.
    const onFocusIn = (event: FocusEvent) => {
      const root = card.current;
      if (!dialogs.isTopmost(self) || !root) return;
      if (event.target instanceof Node && !root.contains(event.target)) first();
      else if (event.target instanceof HTMLElement && event.target !== heading(root)) {
        focused.current = event.target;
      }
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocusIn);
      reachable();
      const wasTop = dialogs.isTopmost(self);
      dialogs.leave(self);
      if (!wasTop || !focusIsLost(card.current ?? drawn)) return;
      const below = dialogs.topmost();
      const opener = returnTo?.current ?? before;
      const back =
        opener instanceof HTMLElement &&
        opener !== document.body &&
        opener.isConnected &&
        !(opener as HTMLButtonElement).disabled;
      if (back && (!below || below.contains(opener))) opener.focus();
      else if (below) below.focusFirst();
      else focusHome();
    };
  }, []);

  // A focused control that turns disabled (Send while sending) would drop the focus to the
  // page: the dialog's heading holds it meanwhile, and gives it back once the control is
  // enabled again, unless the person has moved on.
  const focused = useRef<HTMLElement | null>(null);
  const parked = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const root = card.current;
    if (!root) return;
    const title = heading(root);
    const control = focused.current as HTMLButtonElement | null;
    if (parked.current) {
      const back = parked.current as HTMLButtonElement;
      if (document.activeElement !== title && !focusIsLost()) parked.current = null;
      else if (back.isConnected && !back.disabled) {
        parked.current = null;
        back.focus();
      }
      return;
    }
    if (!control?.isConnected || !control.disabled || !title) return;
    if (document.activeElement !== control && !focusIsLost()) return;
    parked.current = control;
    title.focus();
  });

  return card;
}

const heading = (root: HTMLElement): HTMLElement | null => root.querySelector("h1");

interface FrameProps {
  card: RefObject<HTMLElement>;
  role: "dialog" | "alertdialog";
  headingId: string;
  heading: string;
  children: ComponentChildren;
}

export function DialogFrame({ card, role, headingId, heading, children }: FrameProps) {
  return (
    <div class="intro-backdrop" role="presentation">
      <section
        ref={card}
        class="card feedback-card"
        role={role}
        aria-modal="true"
        aria-labelledby={headingId}
        tabIndex={-1}
      >
        <h1 id={headingId} tabIndex={-1}>
          {heading}
        </h1>
        {children}
      </section>
    </div>
  );
}
