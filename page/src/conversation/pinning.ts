// Keeping the log's newest item in sight, measured on the laid-out page.

// Within this many pixels of the bottom, the log keeps following new content.
export const NEAR_BOTTOM = 80;
// Room left below the last message's buttons when they are brought into view.
export const BUTTON_MARGIN = 12;

export type PinVariant = "normal" | "end";

export function isNearBottom(scroller: HTMLElement): boolean {
  return scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight <= NEAR_BOTTOM;
}

const toBottom = (scroller: HTMLElement) => {
  scroller.scrollTop = scroller.scrollHeight;
};

export function pinLast(scroller: HTMLElement, log: HTMLElement, variant: PinVariant): void {
  const last = log.lastElementChild;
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
