// Keyboard focus while dialogs float over the app: which one has it, and what else may take it.

export interface OpenDialog {
  // Puts the focus on the dialog's first stop, when the dialog is drawn.
  focusFirst: () => void;
  contains: (node: Node) => boolean;
}

// The dialogs open over one page, the topmost last, and the elements they hold out of reach.
// The page's root owns one (DialogLayer); screens and dialogs reach it through useDialogs.
export class Dialogs {
  private readonly open: OpenDialog[] = [];
  // How many open dialogs hold each element out of reach, so nested dialogs give back only theirs.
  private readonly holds = new Map<Element, number>();

  isOpen(): boolean {
    return this.open.length > 0;
  }

  isTopmost(dialog: OpenDialog): boolean {
    return this.open[this.open.length - 1] === dialog;
  }

  topmost(): OpenDialog | undefined {
    return this.open[this.open.length - 1];
  }

  enter(dialog: OpenDialog): void {
    this.open.push(dialog);
  }

  leave(dialog: OpenDialog): void {
    const at = this.open.indexOf(dialog);
    if (at >= 0) this.open.splice(at, 1);
  }

  // Screens move the focus only while no dialog holds it, so a reply that lands under an open
  // dialog leaves the person where they are.
  focusUnlessOpen(element: HTMLElement | null | undefined): void {
    if (element && !this.isOpen()) element.focus();
  }

  // Makes everything behind the dialog whose backdrop this is `inert`: out of the accessible
  // tree and of Tab. The live status line stays, so what it says is still heard. Gives a
  // function that brings it all back.
  inertBehind(backdrop: Element): () => void {
    const holds = this.holds;
    const held: Element[] = [];
    for (let at: Element | null = backdrop; at && at !== document.body; at = at.parentElement) {
      for (const other of at.parentElement?.children ?? []) {
        if (other === at || other.matches("[role=status], script")) continue;
        holds.set(other, (holds.get(other) ?? 0) + 1);
        other.setAttribute("inert", "");
        held.push(other);
      }
    }
    return () => {
      for (const other of held) {
        const left = (holds.get(other) ?? 1) - 1;
        if (left > 0) {
          holds.set(other, left);
          continue;
        }
        holds.delete(other);
        other.removeAttribute("inert");
      }
    };
  }
}

// The screen marks where its keyboard starts (the composer, a bar's main button, the plan's
// heading) with this attribute; a dialog that closes with nothing else to return to goes there.
export const FOCUS_HOME = "data-focus-home";

export function focusHome(): void {
  document.querySelector<HTMLElement>(`[${FOCUS_HOME}]:not(:disabled)`)?.focus();
}

// Whether the focus has nowhere better to be: on the page itself, or inside `within`.
export function focusIsLost(within?: Element | null): boolean {
  const active = document.activeElement;
  if (active === null || active === document.body || active === document.documentElement) return true;
  return within ? within.contains(active) : false;
}

const STOPS =
  "button, input, textarea, select, summary, a[href], [tabindex]:not([tabindex='-1'])";

// The elements inside `root` that Tab stops at, in order. Of a group of radio buttons only the
// checked one is a stop, or the first while none is checked, as the browser does it.
export function tabStops(root: Element): HTMLElement[] {
  const all = [...root.querySelectorAll<HTMLElement>(STOPS)].filter(
    (el) => !(el as HTMLButtonElement).disabled && !el.closest("[hidden], details:not([open]) > :not(summary)"),
  );
  const checkedGroups = new Set(
    all
      .filter((el) => el instanceof HTMLInputElement && el.type === "radio" && el.checked)
      .map((el) => (el as HTMLInputElement).name),
  );
  const seen = new Set<string>();
  return all.filter((el) => {
    if (!(el instanceof HTMLInputElement) || el.type !== "radio" || el.name === "") return true;
    if (checkedGroups.has(el.name)) return el.checked;
    if (seen.has(el.name)) return false;
    seen.add(el.name);
    return true;
  });
}
