import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConversationView, RUN } from "@page/conversation/view";
import { lastItem } from "@page/conversation/pinning";
import { DialogLayer } from "@page/dialogs/layer";
import { tabStops } from "@page/focus";
import type { ConversationProps } from "@page/conversation/view";
import type { Message } from "@page/model";
import { problem, settle, turn } from "./fake-bridge";
import { renderApp } from "./render";

afterEach(cleanup);

const greeting: Message = { id: 0, from: "orrin", text: "Hello!" };

function view(change: Partial<ConversationProps> = {}) {
  const onSend = vi.fn(() => true);
  const props: ConversationProps = {
    messages: [greeting],
    waiting: false,
    personName: null,
    onSend,
    after: () => null,
    ...change,
  };
  const result = render(<ConversationView {...props} />, { wrapper: DialogLayer });
  const box = () => screen.getByLabelText("Your answer") as HTMLTextAreaElement;
  const send = () => result.container.querySelector("button[type=submit]") as HTMLButtonElement;
  const type = (text: string) => fireEvent.input(box(), { target: { value: text } });
  return { ...result, onSend, box, send, type, props };
}

describe("the composer", () => {
  it("sends the trimmed text on Return and empties the box", () => {
    const { box, type, onSend } = view();
    type("  a recipe app \n");
    const enter = new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true });
    box().dispatchEvent(enter);
    expect(onSend).toHaveBeenCalledWith("a recipe app");
    expect(enter.defaultPrevented).toBe(true);
    return act(settle).then(() => expect(box().value).toBe(""));
  });

  it.each([
    ["Shift+Return", { key: "Enter", shiftKey: true }],
    ["Return during a composition", { key: "Enter", isComposing: true }],
    ["Return on a composing key", { key: "Enter", keyCode: 229 }],
    ["another key", { key: "a" }],
  ])("%s does not send and keeps the key's default", (_name, init) => {
    const { box, type, onSend } = view();
    type("words");
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    box().dispatchEvent(event);
    expect(onSend).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
  });

  it("spaces only cannot be sent: Send is disabled and Return does nothing", () => {
    const { box, type, send, onSend, container } = view();
    expect(send().disabled).toBe(true);
    type("   \n ");
    expect(send().disabled).toBe(true);
    fireEvent.keyDown(box(), { key: "Enter" });
    fireEvent.submit(container.querySelector("form")!);
    expect(onSend).not.toHaveBeenCalled();
    type("ok");
    expect(send().disabled).toBe(false);
    expect(send().textContent).toBe("Send");
  });

  it("sizes the box on a copy that no one can reach: one textbox, and one Tab stop in the form", () => {
    const { container, type } = view();
    type("words");
    expect(screen.getAllByRole("textbox")).toEqual([screen.getByLabelText("Your answer")]);
    const form = container.querySelector("form")!;
    expect(tabStops(form).map((el) => el.tagName)).toEqual(["TEXTAREA", "BUTTON"]);
    expect(form.querySelector("textarea:not([aria-label])")!.closest("[aria-hidden=true]")).not.toBeNull();
  });

  it("keeps an answer to its first 4,000 characters and says where the limit is", () => {
    const { box, type, container, onSend } = view();
    type("a".repeat(3999));
    expect(container.querySelector(".composer-limit")).toBeNull();
    expect(box().hasAttribute("aria-describedby")).toBe(false);
    // Counted in characters, as the native side counts them, not in UTF-16 units.
    type("\u{1F600}".repeat(4001));
    expect([...box().value]).toHaveLength(4000);
    const note = container.querySelector(".composer-limit")!;
    expect(note.textContent).toBe(
      "That's as long as one answer can be (4,000 characters). Send this, then tell me the rest in your next one.",
    );
    expect(note.getAttribute("role")).toBe("status");
    expect(box().getAttribute("aria-describedby")).toBe(note.id);
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(onSend).toHaveBeenCalledWith("\u{1F600}".repeat(4000));
  });

  it("Send submits without reloading", () => {
    const { type, container, onSend } = view();
    type("hello");
    const submit = new Event("submit", { bubbles: true, cancelable: true });
    container.querySelector("form.composer")!.dispatchEvent(submit);
    expect(submit.defaultPrevented).toBe(true);
    expect(onSend).toHaveBeenCalledWith("hello");
  });

  it("while waiting: disabled, the thinking placeholder, nothing sent, the waiting bubble last", () => {
    const { box, type, onSend, container, rerender, props } = view();
    expect(box().placeholder).toBe("Type your answer. Return sends it.");
    expect(box().getAttribute("rows")).toBe("2");
    type("typed early");
    rerender(<ConversationView {...props} waiting={true} />);
    expect(box().disabled).toBe(true);
    expect(box().placeholder).toBe("Orrin is thinking…");
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(onSend).not.toHaveBeenCalled();
    const last = container.querySelector("ol.chat-log")!.lastElementChild!;
    expect(last.className).toBe("bubble bubble-orrin bubble-waiting");
    expect(last.getAttribute("aria-label")).toBe("Orrin is thinking");
    expect(last.querySelector(".bubble-who")!.textContent).toBe("Orrin");
    const dots = last.querySelector("span.dots")!;
    expect(dots.getAttribute("aria-hidden")).toBe("true");
    expect(dots.querySelectorAll("span")).toHaveLength(3);
    // the typed text belongs to the view and survives
    expect(box().value).toBe("typed early");
  });

  it("keeps the typed text while a footer stands in for the composer", async () => {
    const { type, rerender, props, box, container } = view();
    type("half an answer");
    rerender(<ConversationView {...props} footer={<div class="choice-bar">bar</div>} />);
    expect(container.querySelector("form.composer")).toBeNull();
    expect(container.querySelector(".chat > .choice-bar")).not.toBeNull();
    rerender(<ConversationView {...props} footer={null} />);
    expect(box().value).toBe("half an answer");
  });
});

describe("the log", () => {
  it("labels the person's bubbles with their name once known, and You before", () => {
    const messages: Message[] = [greeting, { id: 1, from: "you", text: "Ada" }];
    const { container, rerender, props } = view({ messages });
    const who = () => [...container.querySelectorAll(".bubble-who")].map((e) => e.textContent);
    expect(who()).toEqual(["Orrin", "You"]);
    rerender(<ConversationView {...props} personName="Ada" />);
    expect(who()).toEqual(["Orrin", "Ada"]);
    const bubbles = [...container.querySelectorAll("ol.chat-log li")].map((e) => e.className);
    expect(bubbles).toEqual(["bubble bubble-orrin", "bubble bubble-you"]);
    expect(container.querySelector("section.chat")!.getAttribute("aria-label")).toBe("Conversation with Orrin");
    expect(container.querySelector("ol.chat-log")!.getAttribute("aria-live")).toBe("polite");
  });

  it("shows text unchanged and what after returns at the end of a bubble", () => {
    const text = "Line one\n  line two <b>not bold</b>";
    const { container } = view({
      messages: [{ id: 4, from: "orrin", text }],
      after: (m) => (m.id === 4 ? <em class="extra">x</em> : null),
    });
    const bubble = container.querySelector("li.bubble")!;
    expect(bubble.querySelector("p.bubble-text")!.textContent).toBe(text);
    expect(bubble.lastElementChild!.className).toBe("extra");
  });

  it("is not rendered again for a key typed in the composer, and is for a new message", async () => {
    const after = vi.fn(() => null);
    const { type, rerender, props, send } = view({ messages: [greeting, { id: 1, from: "you", text: "Ada" }], after });
    const first = after.mock.calls.length;
    expect(first).toBeGreaterThan(0);
    for (const text of ["a", "ab", "abc"]) type(text);
    await act(settle);
    expect(send().disabled).toBe(false);
    expect(after.mock.calls.length).toBe(first);
    rerender(<ConversationView {...props} messages={[...props.messages, { id: 2, from: "orrin", text: "Hi Ada." }]} />);
    expect(after.mock.calls.length).toBeGreaterThan(first);
  });

  it("renders only the newest run of the log for a new message, each run a box of its items", () => {
    const after = vi.fn((_message: Message) => null);
    const many: Message[] = Array.from({ length: 2 * RUN + 20 }, (_, id) => ({
      id,
      from: id % 2 ? "you" : "orrin",
      text: `message ${id}`,
    }));
    const { rerender, props, container } = view({ messages: many, after });
    after.mockClear();
    const more = [...many, { id: many.length, from: "orrin" as const, text: "the newest" }];
    rerender(<ConversationView {...props} messages={more} />);
    expect(after.mock.calls.map(([message]) => message)).toEqual(more.slice(2 * RUN));
    // The list holds the runs, each passed over by the accessible tree and holding its items.
    const runs = [...container.querySelector("ol")!.children];
    expect(runs.map((run) => `${run.tagName} ${run.getAttribute("role")} ${run.children.length}`)).toEqual([
      `DIV none ${RUN}`,
      `DIV none ${RUN}`,
      "DIV none 21",
    ]);
    const items = runs.flatMap((run) => [...run.children]);
    expect(items.map((li) => li.tagName + " " + li.querySelector(".bubble-text")!.textContent)).toEqual(
      more.map((m) => "LI " + m.text),
    );
    // What the log keeps in sight is the newest item, not the run that holds it.
    expect(lastItem(container.querySelector("ol")!)!.textContent).toBe("Orrinthe newest");
    rerender(<ConversationView {...props} messages={more} waiting={true} />);
    expect(lastItem(container.querySelector("ol")!)!.getAttribute("aria-label")).toBe("Orrin is thinking");
    // A name given later reaches every run.
    rerender(<ConversationView {...props} messages={more} personName="Ada" />);
    expect(container.querySelectorAll(".bubble-you .bubble-who")[0].textContent).toBe("Ada");
    expect(container.querySelectorAll(".bubble-you .bubble-who").length).toBe(RUN + 10);
  });
});

describe("the workspace's slots", () => {
  async function named(app: ReturnType<typeof renderApp>) {
    fireEvent.input(screen.getByLabelText("Your answer"), { target: { value: "Ada" } });
    fireEvent.keyDown(screen.getByLabelText("Your answer"), { key: "Enter" });
    await act(async () => {
      app.fake.resolve("setName", "Ada");
      await settle();
      app.fake.resolve("startInterview", turn("What's the idea?"));
      await settle();
    });
  }
  const answer = async (text: string) => {
    fireEvent.input(screen.getByLabelText("Your answer"), { target: { value: text } });
    fireEvent.keyDown(screen.getByLabelText("Your answer"), { key: "Enter" });
    await act(settle);
  };

  it("Skip sits under the greeting only while naming and not waiting", async () => {
    const app = renderApp();
    const skip = app.container.querySelector("li.bubble .bubble-actions button")!;
    expect(skip.textContent).toBe("Skip");
    expect(skip.className).toBe("button button-quiet");
    fireEvent.click(skip);
    expect(app.fake.called("setName")).toEqual([[""]]);
    await act(async () => {
      app.fake.resolve("setName", null);
      await settle();
    });
    expect(app.container.querySelector(".bubble-actions")).toBeNull();
    expect(app.container.querySelector(".bubble-waiting")).not.toBeNull();
  });

  it("relabels the name bubble once set_name returns the tidied name", async () => {
    const app = renderApp();
    await named(app);
    const who = [...app.container.querySelectorAll(".bubble-you .bubble-who")].map((e) => e.textContent);
    expect(who).toEqual(["Ada"]);
  });

  it("the problem bar offers Say it differently only for toolSaid with the answer still last", async () => {
    const app = renderApp();
    await named(app);
    await answer("Something odd");
    await act(async () => {
      app.fake.reject("sendAnswer", problem("toolSaid", "I couldn't answer that one. Try saying it a different way."));
      await settle();
    });
    const bar = app.container.querySelector(".chat > div.choice-bar.choice-bar-problem")!;
    expect(bar.querySelector(".status-error .problem-message")!.textContent).toBe(
      "I couldn't answer that one. Try saying it a different way.",
    );
    const buttons = () =>
      [...app.container.querySelectorAll(".choice-bar-problem button")].map((b) => [b.textContent, b.className]);
    expect(buttons()).toEqual([
      ["Say it differently", "button"],
      ["Try again", "button button-primary"],
    ]);
    expect(app.container.querySelector("form.composer")).toBeNull();

    fireEvent.click(screen.getByText("Say it differently"));
    await act(settle);
    expect(app.container.querySelector(".choice-bar-problem")).toBeNull();
    expect(screen.queryByText("Something odd")).toBeNull();
    // the composer comes back empty and focused
    expect(document.activeElement).toBe(screen.getByLabelText("Your answer"));
    expect((screen.getByLabelText("Your answer") as HTMLTextAreaElement).value).toBe("");
  });

  it("other kinds offer only Try again, which resends", async () => {
    const app = renderApp();
    await named(app);
    await answer("Mine");
    await act(async () => {
      app.fake.reject("sendAnswer", problem("tooSlow", "Too slow."));
      await settle();
    });
    expect([...app.container.querySelectorAll(".choice-bar-problem button")].map((b) => b.textContent)).toEqual([
      "Try again",
    ]);
    fireEvent.click(screen.getByText("Try again"));
    expect(app.fake.called("sendAnswer")).toEqual([["Mine"], ["Mine"]]);
    expect(app.container.querySelector(".choice-bar-problem")).toBeNull();
  });

  it("a toolSaid problem after a failed start offers no Say it differently", async () => {
    const app = renderApp();
    fireEvent.click(screen.getByText("Skip"));
    await act(async () => {
      app.fake.resolve("setName", null);
      await settle();
      app.fake.reject("startInterview", problem("toolSaid"));
      await settle();
    });
    expect(screen.queryByText("Say it differently")).toBeNull();
    expect(screen.getByText("Try again")).not.toBeNull();
  });
});

describe("found in review", () => {
  const typeAndReturn = (text: string) => {
    fireEvent.input(screen.getByLabelText("Your answer"), { target: { value: text } });
    fireEvent.keyDown(screen.getByLabelText("Your answer"), { key: "Enter" });
  };

  it("text sent while set_name is still running stays in the composer", async () => {
    const app = renderApp();
    typeAndReturn("Ada");
    expect((screen.getByLabelText("Your answer") as HTMLTextAreaElement).value).toBe("");
    typeAndReturn("A soup planner");
    expect(app.fake.calls).toHaveLength(1);
    expect((screen.getByLabelText("Your answer") as HTMLTextAreaElement).value).toBe("A soup planner");
    await act(async () => {
      app.fake.resolve("setName", "Ada");
      await settle();
      app.fake.resolve("startInterview", turn("What's the idea?"));
      await settle();
    });
    // Still there to send once the reply is in.
    typeAndReturn((screen.getByLabelText("Your answer") as HTMLTextAreaElement).value);
    expect(app.fake.called("sendAnswer")).toEqual([["A soup planner"]]);
  });

  it("a toolSaid start that fails after a typed name offers no Say it differently", async () => {
    const app = renderApp();
    typeAndReturn("Ada");
    await act(async () => {
      app.fake.resolve("setName", "Ada");
      await settle();
      app.fake.reject("startInterview", problem("toolSaid"));
      await settle();
    });
    expect(app.container.querySelector(".bubble-you:last-child")).not.toBeNull();
    expect(screen.queryByText("Say it differently")).toBeNull();
    expect(screen.getByText("Try again")).not.toBeNull();
  });

  it.each([
    ["the problem bar", "Try again", () => problem("tooSlow")],
    ["the read-back bar", "That's right", () => turn("Is that right?", "review")],
  ])("%s takes the focus on %s when it replaces the composer", async (_name, button, outcome) => {
    const app = renderApp();
    fireEvent.click(screen.getByText("Skip"));
    await act(async () => {
      app.fake.resolve("setName", null);
      await settle();
      app.fake.resolve("startInterview", turn("What's the idea?"));
      await settle();
    });
    typeAndReturn("Soup");
    await act(async () => {
      const result = outcome();
      if ("kind" in result) app.fake.reject("sendAnswer", result);
      else app.fake.resolve("sendAnswer", result);
      await settle();
    });
    expect(document.activeElement).toBe(screen.getByText(button));
  });
});
