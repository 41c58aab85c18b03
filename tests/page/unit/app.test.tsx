import { act, cleanup, fireEvent, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { ProblemCard, toProblem } from "@page/problem";
import { pickScreen } from "@page/screen";
import { InterviewModel } from "@page/model";
import type { InterviewState } from "@page/model";
import { render } from "@testing-library/preact";
import { fakeBridge, problem, settle, turn } from "./fake-bridge";
import { renderApp } from "./render";

afterEach(cleanup);

const FULL = "We're full today – join the waitlist and we'll let you know";

describe("picking the screen", () => {
  const base = new InterviewModel(fakeBridge().bridge, () => {}).state;
  const state = (change: Partial<InterviewState>): InterviewState => ({ ...base, ...change });
  const orrin = (id: number, text: string) => ({ id, from: "orrin" as const, text });
  const you = (id: number, text: string) => ({ id, from: "you" as const, text });

  it.each([
    ["a full problem, even when complete", state({ stage: "complete", problem: problem("full", FULL) }), { screen: "full", message: FULL }],
    ["another problem in complete", state({ stage: "complete", problem: problem("tooSlow"), messages: [orrin(3, "Bye.")] }), { screen: "plan", closing: "Bye." }],
    ["complete: the last message from orrin closes", state({ stage: "complete", messages: [orrin(1, "First"), orrin(2, "Last"), you(3, "ok")] }), { screen: "plan", closing: "Last" }],
    ["complete without a message from orrin", state({ stage: "complete", messages: [you(1, "x")] }), { screen: "plan" }],
    ["review", state({ stage: "review" }), { screen: "workspace" }],
    ["interviewing with a problem", state({ problem: problem("unexpected") }), { screen: "workspace" }],
  ])("%s", (_name, given, expected) => {
    expect(pickScreen(given)).toEqual(expected);
  });
});

describe("the problem card", () => {
  it("shows the message, and the details only when there are some", () => {
    const { container, rerender } = render(<ProblemCard problem={problem("tooSlow", "Too slow.", "")} />);
    const card = container.querySelector(".status.status-error")!;
    expect(card.getAttribute("role")).toBe("alert");
    expect(card.querySelector("p.problem-message")!.textContent).toBe("Too slow.");
    expect(card.querySelector("details")).toBeNull();

    rerender(<ProblemCard problem={problem("unexpected", "Odd.", "reading the turn: bad")} />);
    const details = container.querySelector("details.problem-details") as HTMLDetailsElement;
    expect(details.open).toBe(false);
    expect(details.querySelector("summary")!.textContent).toBe("See the details");
    expect(details.querySelector("code")!.textContent).toBe("reading the turn: bad");
  });

  it.each([
    ["a problem object", { kind: "full", message: "m", details: "d" }, { kind: "full", message: "m", details: "d" }],
    ["a problem without details", { kind: "full", message: "m" }, { kind: "full", message: "m", details: "" }],
    ["a kind the page does not know", { kind: "odd", message: "m", details: "d" }, { kind: "unexpected", message: "m", details: "d" }],
    ["plain text", "bad args", { kind: "unexpected", details: "bad args" }],
    ["an error", new Error("boom"), { kind: "unexpected", details: "boom" }],
    ["nothing", undefined, { kind: "unexpected", details: "" }],
  ])("turns %s into a problem", (_name, reason, expected) => {
    const made = toProblem(reason);
    expect(made).toMatchObject(expected);
    expect(made.message).not.toBe("");
  });
});

describe("the app element", () => {
  it("has the top bar, the status strip and the workspace, with the composer focused", async () => {
    const { container } = renderApp();
    const app = container.querySelector("div.app")!;
    expect([...app.children].map((e) => `${e.tagName.toLowerCase()}.${e.className}`)).toEqual([
      "header.topbar",
      "div.status-strip",
      "main.workspace",
    ]);
    expect(app.querySelector(".brand")!.textContent).toBe("Orrin Preview");
    expect(app.querySelector(".topbar-note")!.textContent).toBe("Plan your app");
    const strip = [...app.querySelectorAll(".status-strip .strip-feedback button")];
    expect(strip.map((b) => [b.textContent, b.className, b.getAttribute("type")])).toEqual([
      ["Settings", "button button-quiet", "button"],
      ["Feedback", "button button-quiet", "button"],
    ]);
    await act(settle);
    expect(document.activeElement).toBe(screen.getByLabelText("Your answer"));
  });

  it("the window's menu opens the settings and feedback dialogs, one at a time", async () => {
    const { container } = renderApp();
    await act(settle);
    const menu = (detail: string) =>
      act(() => {
        window.dispatchEvent(new CustomEvent("orrin-menu", { detail }));
      });
    const open = () => [...container.querySelectorAll("[role=dialog] h1")].map((h) => h.textContent);
    await menu("settings");
    expect(open()).toEqual(["Settings"]);
    // another dialog asked for meanwhile waits for this one to close
    await menu("feedback");
    expect(open()).toEqual(["Settings"]);
    fireEvent.click(screen.getByText("Done"));
    await act(settle);
    await menu("nothing");
    expect(open()).toEqual([]);
    await menu("feedback");
    expect(open()).toHaveLength(1);
    expect(open()[0]).not.toBe("Settings");
  });

  it("a full problem from the new interview replaces the workspace; the strip stays", async () => {
    const { fake, container } = renderApp();
    await act(async () => {
      fireEvent.click(screen.getByText("Skip"));
      fake.resolve("setName", null);
      await settle();
      fake.resolve("startInterview", turn("Hi!"));
      await settle();
    });
    fireEvent.input(screen.getByLabelText("Your answer"), { target: { value: "idea" } });
    fireEvent.submit(container.querySelector("form.composer")!);
    await act(async () => {
      fake.resolve("sendAnswer", turn("Thanks.", "complete", { title: "Soup" }));
      await settle();
    });
    expect(container.querySelector(".topbar-note")!.textContent).toBe("Your plan");
    expect(container.querySelector("main.centre .plan-card")).not.toBeNull();

    fireEvent.click(screen.getByText("Plan another app"));
    await act(async () => {
      fireEvent.click(screen.getByText("Start a new plan"));
      fake.reject("startNewInterview", problem("full", FULL));
      await settle();
    });
    expect(container.querySelector("main.workspace")).toBeNull();
    const card = container.querySelector("main.centre section.card")!;
    expect(card.getAttribute("aria-labelledby")).toBe("full-heading");
    expect(card.querySelector("h1#full-heading")!.textContent).toBe(FULL);
    const only = card.querySelectorAll("button");
    expect([...only].map((b) => [b.textContent, b.className])).toEqual([
      ["Join the waitlist – full build Dec 15", "button button-primary"],
    ]);
    expect(container.querySelector("div.app > div.status-strip")).not.toBeNull();
  });

  it("a failed waitlist opening shows its problem under the strip until the next try", async () => {
    const { fake, container, reports } = renderApp();
    await act(async () => {
      fireEvent.click(screen.getByText("Skip"));
      fake.resolve("setName", null);
      await settle();
      fake.reject("startInterview", problem("full", FULL));
      await settle();
    });
    await act(async () => {
      fireEvent.click(screen.getByText("Join the waitlist – full build Dec 15"));
      fake.reject("openWaitlist", problem("unexpected", "Could not open.", "open ended with 1"));
      await settle();
    });
    const note = container.querySelector(".status-strip + div.export-note")!;
    expect(note.querySelector(".problem-message")!.textContent).toBe("Could not open.");
    expect(note.nextElementSibling!.matches("main.centre")).toBe(true);
    expect(reports).toEqual([]);

    await act(async () => {
      fireEvent.click(screen.getByText("Join the waitlist – full build Dec 15"));
    });
    expect(container.querySelector(".export-note")).toBeNull();
    expect(fake.called("openWaitlist")).toHaveLength(2);
  });
});
