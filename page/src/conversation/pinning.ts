// Keeping the log's newest item in sight, measured on the laid-out page.

// Within this many pixels of the bottom, the log keeps following new content.
export const NEAR_BOTTOM = 80;
// Room left below the last message's buttons when they are brought into view.
export const BUTTON_MARGIN = 12;

// The class of the box that holds one run of the log's items.
export const RUN_CLASS = "chat-run";

export type PinVariant = "normal" | "end";

export function isNearBottom(scroller: HTMLElement): boolean {
  return scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight <= NEAR_BOTTOM;
}

const toBottom = (scroller: HTMLElement) => {
  scroller.scrollTop = scroller.scrollHeight;
};

// The log's newest item: its last child, or the last of its last run's.
export function lastItem(log: HTMLElement): Element | null {
  const last = log.lastElementChild;
  return last?.classList.contains(RUN_CLASS) ? last.lastElementChild : last;
}

export function pinLast(scroller: HTMLElement, log: HTMLElement, variant: PinVariant): void {
  const last = lastItem(log);
  if (!last) {
    toBottom(scroller);
    return;
  }
  const view = scroller.getBoundingClientRect();
  const box = last.getBoundingClientRect();
  if (variant === "end" || box.height <= scroller.clientHeight) {
    toBottom(scroller);
  } else {
    // A reply taller than the view is read from its first line.
    scroller.scrollTop += box.top - view.top;
  }

  const buttons = last.querySelectorAll('button, [role="button"]');
  if (buttons.length === 0) return;
  const target = variant === "normal" ? buttons[0] : buttons[buttons.length - 1];
  const below = target.getBoundingClientRect().bottom + BUTTON_MARGIN - view.bottom;
  if (below > 0) scroller.scrollTop += below;
  const above = view.top - buttons[0].getBoundingClientRect().top;
  if (above > 0) scroller.scrollTop -= above;
}
