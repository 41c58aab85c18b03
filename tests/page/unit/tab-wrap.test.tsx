import { fireEvent, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { wrapTab } from "@page/tab-wrap";
import { renderApp } from "./render";

let unwrap: () => void;
beforeEach(() => {
  unwrap = wrapTab(document);
});
afterEach(() => unwrap());

const tab = (shift = false) =>
  fireEvent.keyDown(document.activeElement ?? document.body, { key: "Tab", shiftKey: shift });

describe("Tab at the ends of the page", () => {
  it("goes round from the last control to the first and back, and leaves the middle alone", () => {
    renderApp();
    const settings = screen.getByRole("button", { name: "Settings" });
    const summary = document.querySelector<HTMLElement>("aside.summary")!;
    const composer = screen.getByRole("textbox", { name: "Your answer" });

    summary.focus();
    expect(tab()).toBe(false); // the default (leaving the page) is prevented
    expect(document.activeElement).toBe(settings);
    expect(tab(true)).toBe(false);
    expect(document.activeElement).toBe(summary);

    // Shift+Tab as WebKitGTK may send it: no key name, the Tab key's code.
    settings.focus();
    expect(fireEvent.keyDown(settings, { key: "Unidentified", code: "Tab", shiftKey: true })).toBe(false);
    expect(document.activeElement).toBe(summary);

    // Between the ends the browser moves the focus as usual.
    composer.focus();
    expect(tab()).toBe(true);
    expect(tab(true)).toBe(true);
    expect(document.activeElement).toBe(composer);
  });

  it("leaves Ctrl+Tab and keys a dialog has handled to others", () => {
    renderApp();
    const summary = document.querySelector<HTMLElement>("aside.summary")!;
    summary.focus();
    expect(fireEvent.keyDown(summary, { key: "Tab", ctrlKey: true })).toBe(true);
    const handled = new KeyboardEvent("keydown", { key: "Tab", bubbles: true, cancelable: true });
    handled.preventDefault();
    summary.dispatchEvent(handled);
    expect(document.activeElement).toBe(summary);
  });
});
