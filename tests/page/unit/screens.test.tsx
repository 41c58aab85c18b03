import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { DialogLayer } from "@page/dialogs/layer";
import { ReportContext } from "@page/report";
import { PlanScreen } from "@page/screens/plan";
import { SummaryPanel } from "@page/screens/summary";
import type { ProblemKind, Summary, Trouble } from "@page/types";
import { emptySummary } from "@page/types";
import { fakeBridge, problem, settle, turn } from "./fake-bridge";
import { renderApp } from "./render";

afterEach(cleanup);

const summary = (change: Partial<Summary> = {}): Summary => ({ ...emptySummary(), ...change });

describe("the summary panel", () => {
  it("lists the six rows in order with their marks", () => {
    const { container } = render(
      <SummaryPanel summary={summary({ idea: "A soup app", feel: "Calm\nand warm" })} suggestions={[]} stage="interviewing" />,
    );
    const rows = [...container.querySelectorAll("dl.summary-fields > div.summary-field")].map((row) => {
      const mark = row.querySelector("dt > span")!;
      return [
        row.querySelector("dt")!.textContent,
        mark.className,
        mark.getAttribute("aria-hidden"),
        row.querySelector("dd")!.className,
        row.querySelector("dd")!.textContent,
      ];
    });
    expect(rows).toEqual([
      ["✓The idea", "summary-mark", "true", "", "A soup app"],
      ["Who it's for", "summary-mark summary-mark-open", "true", "summary-empty", "To decide"],
      ["Why you want it", "summary-mark summary-mark-open", "true", "summary-empty", "To decide"],
      ["✓How it should feel", "summary-mark", "true", "", "Calm\nand warm"],
      ["Where it runs", "summary-mark summary-mark-open", "true", "summary-empty", "To decide"],
      ['What "done" looks like', "summary-mark summary-mark-open", "true", "summary-empty", "To decide"],
    ]);
  });

  it("names the project, reads 'Your project' without a title, and has no ideas section without suggestions", () => {
    const { container, rerender } = render(<SummaryPanel summary={summary()} suggestions={[]} stage="interviewing" />);
    const aside = container.querySelector("aside.summary")!;
    expect(aside.getAttribute("aria-labelledby")).toBe("summary-heading");
    const card = aside.querySelector("div.summary-card")!;
    expect([...card.children].map((e) => `${e.tagName.toLowerCase()}.${e.className}`)).toEqual([
      "h2.summary-title",
      "p.summary-project",
      "p.badge",
      "dl.summary-fields",
      "p.summary-footer",
    ]);
    expect(card.querySelector("h2#summary-heading")!.textContent).toBe("Your plan so far");
    expect(card.querySelector(".summary-project")!.textContent).toBe("Your project");
    expect(card.querySelector(".badge")!.textContent).toBe("Interview in progress");
    expect(card.querySelector(".summary-footer")!.textContent).toBe(
      "You decide. Orrin only writes down what you agree to.",
    );

    rerender(<SummaryPanel summary={summary({ title: "Soup" })} suggestions={["Offline mode", "A timer"]} stage="review" />);
    expect(card.querySelector(".summary-project")!.textContent).toBe("Soup");
    expect(card.querySelector("p.badge.badge-review")!.textContent).toBe("Ready to check");
    const ideas = card.querySelector("section.suggestions")!;
    expect(ideas.getAttribute("aria-labelledby")).toBe("suggestions-heading");
    expect(ideas.querySelector("h3#suggestions-heading")!.textContent).toBe("Orrin's ideas");
    expect(ideas.querySelector("p.suggestions-note")!.textContent).toBe(
      "His ideas, not yours yet. He'll ask about each one.",
    );
    expect([...ideas.querySelectorAll("ul > li")].map((li) => li.textContent)).toEqual(["Offline mode", "A timer"]);
    expect(ideas.nextElementSibling!.className).toBe("summary-footer");
  });
});

describe("the read-back", () => {
  async function inReview() {
    const app = renderApp();
    fireEvent.click(screen.getByText("Skip"));
    await act(async () => {
      app.fake.resolve("setName", null);
      await settle();
      app.fake.resolve("startInterview", turn("Here is what I have. Is that right?", "review", { idea: "Soup" }));
      await settle();
    });
    return app;
  }
  const bar = (app: ReturnType<typeof renderApp>) => app.container.querySelector(".chat > div.choice-bar:not(.choice-bar-problem)");
  const reply = async (app: ReturnType<typeof renderApp>, t: ReturnType<typeof turn>) => {
    await act(async () => {
      app.fake.resolve("sendAnswer", t);
      await settle();
    });
  };
  const type = async (text: string) => {
    fireEvent.input(screen.getByLabelText("Your answer"), { target: { value: text } });
    fireEvent.keyDown(screen.getByLabelText("Your answer"), { key: "Enter" });
    await act(settle);
  };

  it("takes the composer's place once nothing is awaited; That's right sends 'That's right.'", async () => {
    const app = await inReview();
    const choice = bar(app)!;
    expect(choice.querySelector("span.choice-bar-label")!.textContent).toBe("Is the summary right?");
    expect([...choice.querySelectorAll("button")].map((b) => [b.textContent, b.className])).toEqual([
      ["Change something", "button"],
      ["That's right", "button button-primary"],
    ]);
    expect(app.container.querySelector("form.composer")).toBeNull();

    fireEvent.click(screen.getByText("That's right"));
    expect(app.fake.called("sendAnswer")).toEqual([["That's right."]]);
    const last = [...app.container.querySelectorAll("ol.chat-log li")].at(-2)!;
    expect(last.className).toBe("bubble bubble-you");
    expect(last.querySelector(".bubble-text")!.textContent).toBe("That's right.");
    // while the reply is awaited the composer shows, disabled
    expect(bar(app)).toBeNull();
    expect((screen.getByLabelText("Your answer") as HTMLTextAreaElement).disabled).toBe(true);
  });

  it("Change something brings the composer back; the bar returns only after the stage changes", async () => {
    const app = await inReview();
    fireEvent.click(screen.getByText("Change something"));
    expect(bar(app)).toBeNull();
    await act(settle);
    expect(document.activeElement).toBe(screen.getByLabelText("Your answer"));

    await type("Make it for two people");
    await reply(app, turn("Updated. Is that right now?", "review", { idea: "Soup for two" }));
    expect(bar(app)).toBeNull();

    await type("And vegetarian");
    await reply(app, turn("Noted. Anything else?", "interviewing"));
    expect(bar(app)).toBeNull();

    await type("Nothing else");
    await reply(app, turn("Here it is again. Right?", "review"));
    expect(bar(app)).not.toBeNull();
  });

  it("a held problem fills the footer, not the choice bar, even in review", async () => {
    const app = await inReview();
    fireEvent.click(screen.getByText("That's right"));
    await act(async () => {
      app.fake.reject("sendAnswer", problem("tooSlow", "Too slow."));
      await settle();
    });
    const footer = app.container.querySelector(".chat > .choice-bar")!;
    expect(footer.className).toBe("choice-bar choice-bar-problem");
    expect(screen.queryByText("Is the summary right?")).toBeNull();
    expect(app.container.querySelector(".badge")!.textContent).toBe("Ready to check");
  });
});

function renderPlan(change: { title?: string; closing?: string } = {}) {
  const fake = fakeBridge();
  const reports: Trouble[] = [];
  let startedOver = 0;
  let waitlist = 0;
  const tree = (title: string, closing?: string) => (
    <ReportContext.Provider value={(t) => reports.push(t)}>
      <PlanScreen
        bridge={fake.bridge}
        summary={summary({ title, idea: "Soup" })}
        closing={closing}
        onWaitlist={() => waitlist++}
        onStartOver={() => startedOver++}
      />
    </ReportContext.Provider>
  );
  const view = render(tree(change.title ?? "", change.closing), { wrapper: DialogLayer });
  const redraw = (title: string, closing?: string) => view.rerender(tree(title, closing));
  const buttons = () =>
    [...view.container.querySelectorAll(".plan-files button")].map((b) => [
      b.textContent,
      (b as HTMLButtonElement).disabled,
    ]);
  const settleWith = async (member: "writePlan" | "saveFile" | "copyDocument", outcome: "resolve" | "reject", value: unknown) => {
    await act(async () => {
      fake[outcome](member, value);
      await settle();
    });
  };
  return { fake, reports, buttons, settleWith, redraw, counts: () => ({ startedOver, waitlist }), ...view };
}

const written = { approach: "Start small.", nextSteps: ["Sketch it", "Build it"] };

describe("the plan screen", () => {
  it("writes the plan once, showing its writing state with both saves disabled", async () => {
    const { fake, container, buttons, settleWith, redraw } = renderPlan({ closing: "Here's your plan." });
    const card = container.querySelector("main.centre > section.card.plan-card")!;
    expect(card.getAttribute("aria-labelledby")).toBe("plan-heading");
    expect(card.querySelector("h1#plan-heading")!.textContent).toBe("Your app plan");
    expect(card.querySelector("p.plan-closing")!.textContent).toBe("Here's your plan.");
    const writing = card.querySelector("p.fine-print")!;
    expect(writing.getAttribute("aria-busy")).toBe("true");
    expect(writing.textContent).toBe("Orrin is writing up his approach and your next steps…");
    expect(buttons()).toEqual([
      ["Save plan", true],
      ["Copy plan", true],
      ["Download conversation", true],
      ["Copy conversation", true],
    ]);
    expect(fake.called("writePlan")).toHaveLength(1);

    await settleWith("writePlan", "resolve", written);
    // later changes of what the screen is given do not write again
    redraw("Soup");
    expect(fake.called("writePlan")).toHaveLength(1);
    expect(card.querySelector("h1")!.textContent).toBe("Soup");
    expect(card.querySelector(".plan-closing")).toBeNull();
    const sections = [...card.querySelectorAll("section.plan-section")];
    expect(sections.map((s) => [s.getAttribute("aria-labelledby"), s.querySelector("h2")!.id, s.querySelector("h2")!.textContent])).toEqual([
      ["approach-heading", "approach-heading", "Orrin's approach"],
      ["steps-heading", "steps-heading", "Next steps"],
    ]);
    expect(sections[0].querySelector("p")!.textContent).toBe("Start small.");
    expect([...sections[1].querySelectorAll("ol > li")].map((li) => li.textContent)).toEqual(["Sketch it", "Build it"]);
    expect(buttons()).toEqual([
      ["Save plan", false],
      ["Copy plan", false],
      ["Download conversation", false],
      ["Copy conversation", false],
    ]);
  });

  it.each<[ProblemKind, Trouble[]]>([
    ["unexpected", [{ event: "plan-http", code: "unexpected" }]],
    ["tooSlow", [{ event: "plan-http", code: "tooSlow" }]],
    ["full", []],
  ])("a failed write of kind %s shows Try again and reports %j", async (kind, expected) => {
    const { fake, container, buttons, reports, settleWith } = renderPlan();
    await settleWith("writePlan", "reject", problem(kind, "No plan."));
    const failed = container.querySelector(".plan-card > div.choice-bar-problem")!;
    expect(failed.querySelector(".problem-message")!.textContent).toBe("No plan.");
    expect(buttons().every(([, disabled]) => disabled)).toBe(true);
    expect(reports).toEqual(expected);
    // a full problem stays on the plan screen
    expect(container.querySelector(".plan-card")).not.toBeNull();

    fireEvent.click(screen.getByText("Try again"));
    expect(fake.called("writePlan")).toHaveLength(2);
    expect(container.querySelector(".plan-card .fine-print")).not.toBeNull();
    await settleWith("writePlan", "resolve", written);
    expect(container.querySelector(".choice-bar-problem")).toBeNull();
    expect(screen.getByText("Start small.")).not.toBeNull();
  });

  it("copying: each document goes to the clipboard and the status line says which", async () => {
    const { fake, container, buttons, settleWith, reports } = renderPlan();
    await settleWith("writePlan", "resolve", written);
    fireEvent.click(screen.getByText("Copy plan"));
    expect(fake.called("copyDocument")).toEqual([["plan"]]);
    await settleWith("copyDocument", "resolve", null);
    expect(container.querySelector("p.status.status-ok")!.textContent).toBe("Plan copied.");
    expect(buttons().every(([, disabled]) => !disabled)).toBe(true);

    fireEvent.click(screen.getByText("Copy conversation"));
    expect(fake.called("copyDocument")).toEqual([["plan"], ["conversation"]]);
    expect(container.querySelector(".status")).toBeNull();
    await settleWith("copyDocument", "resolve", null);
    expect(container.querySelector("p.status.status-ok")!.textContent).toBe("Conversation copied.");

    // a failed copy shows its problem and offers a report, as a failed save does
    fireEvent.click(screen.getByText("Copy plan"));
    await settleWith("copyDocument", "reject", problem("unexpected", "No copy.", "the clipboard: gone"));
    expect(container.querySelector(".status-ok")).toBeNull();
    expect(container.querySelector(".problem-message")!.textContent).toBe("No copy.");
    expect(reports).toEqual([{ event: "save-failed", code: "unexpected" }]);
  });

  it("saving: only the pressed button reads Saving…, both disabled, then Saved to the path", async () => {
    const { fake, container, buttons, settleWith } = renderPlan();
    await settleWith("writePlan", "resolve", written);
    fireEvent.click(screen.getByText("Download conversation"));
    expect(fake.called("saveFile")).toEqual([["conversation"]]);
    expect(buttons()).toEqual([
      ["Save plan", true],
      ["Copy plan", true],
      ["Saving…", true],
      ["Copy conversation", true],
    ]);
    await settleWith("saveFile", "resolve", "/home/ada/Documents/Soup conversation.md");
    expect(container.querySelector("p.status.status-ok")!.textContent).toBe(
      "Saved to /home/ada/Documents/Soup conversation.md.",
    );
    expect(buttons()).toEqual([
      ["Save plan", false],
      ["Copy plan", false],
      ["Download conversation", false],
      ["Copy conversation", false],
    ]);

    // a cancelled folder window clears the earlier line and shows nothing new
    fireEvent.click(screen.getByText("Save plan"));
    expect(buttons()[0]).toEqual(["Saving…", true]);
    expect(container.querySelector(".status-ok")).toBeNull();
    await settleWith("saveFile", "resolve", null);
    expect(container.querySelector(".status")).toBeNull();
    expect(buttons()[0]).toEqual(["Save plan", false]);
  });

  it.each([
    ["saved", "/home/ada/Documents/Soup plan.md"],
    ["cancelled", null],
  ])("the pressed button has the focus back once the save is %s, unless it moved on", async (_, path) => {
    const { settleWith } = renderPlan();
    await settleWith("writePlan", "resolve", written);
    const savePlan = screen.getByText("Save plan") as HTMLButtonElement;
    // pressed, and then without the focus, as the engine leaves a button that turns disabled
    savePlan.focus();
    savePlan.blur();
    fireEvent.click(savePlan);
    expect(document.activeElement).toBe(document.body);
    await settleWith("saveFile", "resolve", path);
    expect(document.activeElement).toBe(savePlan);

    savePlan.blur();
    fireEvent.click(savePlan);
    const elsewhere = screen.getByText("Plan another app") as HTMLButtonElement;
    elsewhere.focus();
    await settleWith("saveFile", "resolve", path);
    expect(document.activeElement).toBe(elsewhere);
  });

  it("a failed save shows its problem, reports save-failed, and frees the buttons", async () => {
    const { container, buttons, reports, settleWith } = renderPlan();
    await settleWith("writePlan", "resolve", written);
    fireEvent.click(screen.getByText("Save plan"));
    await settleWith("saveFile", "reject", problem("export", "I couldn't save the file there. Try again with another folder.", "writing the file: denied"));
    expect(container.querySelector(".plan-card > .status-error .problem-message")!.textContent).toBe(
      "I couldn't save the file there. Try again with another folder.",
    );
    expect(reports).toEqual([{ event: "save-failed", code: "export" }]);
    expect(buttons().every(([, disabled]) => !disabled)).toBe(true);
  });

  it("offers the waitlist and another app", () => {
    const { container, counts } = renderPlan();
    const row = container.querySelectorAll(".plan-card > div.card-actions")[1];
    expect(row.className).toBe("card-actions");
    expect([...row.querySelectorAll("button")].map((b) => [b.textContent, b.className])).toEqual([
      ["Join the waitlist – full build Dec 15", "button"],
      ["Plan another app", "button button-quiet"],
    ]);
    fireEvent.click(screen.getByText("Join the waitlist – full build Dec 15"));
    fireEvent.click(screen.getByText("Plan another app"));
    // Unsaved, it asks first.
    expect(counts()).toEqual({ startedOver: 0, waitlist: 1 });
    fireEvent.click(screen.getByText("Start a new plan"));
    expect(counts()).toEqual({ startedOver: 1, waitlist: 1 });
  });

  it("drops a write that lands after the screen has gone", async () => {
    const { fake, unmount, reports } = renderPlan();
    unmount();
    await act(async () => {
      fake.reject("writePlan", problem("unexpected"));
      await settle();
    });
    expect(reports).toEqual([]);
  });
});

describe("the plan screen in the app", () => {
  it("is written once per showing: again after another app reaches complete", async () => {
    const app = renderApp();
    const complete = async (method: "startInterview" | "startNewInterview") => {
      await act(async () => {
        app.fake.resolve(method, turn("Opening", "interviewing"));
        await settle();
      });
      fireEvent.input(screen.getByLabelText("Your answer"), { target: { value: "yes" } });
      fireEvent.keyDown(screen.getByLabelText("Your answer"), { key: "Enter" });
      await act(async () => {
        app.fake.resolve("sendAnswer", turn("All done.", "complete", { title: "" }));
        await settle();
      });
    };
    fireEvent.click(screen.getByText("Skip"));
    await act(async () => {
      app.fake.resolve("setName", null);
      await settle();
    });
    await complete("startInterview");
    expect(app.container.querySelector("h1#plan-heading")!.textContent).toBe("Your app plan");
    // The new screen starts the keyboard at its heading.
    expect(document.activeElement).toBe(app.container.querySelector("h1#plan-heading"));
    expect(app.container.querySelector(".plan-closing")!.textContent).toBe("All done.");
    expect(app.fake.called("writePlan")).toHaveLength(1);

    fireEvent.click(screen.getByText("Plan another app"));
    fireEvent.click(screen.getByText("Start a new plan"));
    await act(settle);
    expect(app.container.querySelector("main.workspace")).not.toBeNull();
    await complete("startNewInterview");
    expect(app.fake.called("writePlan")).toHaveLength(2);
  });
});
