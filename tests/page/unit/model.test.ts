import { beforeEach, describe, expect, it, vi } from "vitest";
import { GREETING, InterviewModel } from "@page/model";
import type { ProblemKind, Trouble } from "@page/types";
import { fakeBridge, problem, settle, turn } from "./fake-bridge";
import type { FakeBridge } from "./fake-bridge";

let fake: FakeBridge;
let reports: Trouble[];
let model: InterviewModel;

beforeEach(() => {
  fake = fakeBridge();
  reports = [];
  model = new InterviewModel(fake.bridge, (t) => reports.push(t));
});

const log = () => model.state.messages.map((m) => [m.id, m.from, m.text]);

// Name given and the opening turn answered: the model is ready for answers.
async function started(reply = "What's the idea?") {
  model.answer("Ada");
  fake.resolve("setName", "Ada");
  await settle();
  fake.resolve("startInterview", turn(reply));
  await settle();
}

describe("naming", () => {
  it("starts with the greeting, naming, and nothing called", () => {
    expect(log()).toEqual([[0, "orrin", GREETING]]);
    expect(model.state).toMatchObject({ naming: true, name: null, waiting: false, problem: null });
    expect(fake.calls).toEqual([]);
  });

  it("shows the typed name, calls set_name, then start_interview", async () => {
    model.answer("Ada");
    expect(log()).toEqual([
      [0, "orrin", GREETING],
      [1, "you", "Ada"],
    ]);
    expect(fake.called("setName")).toEqual([["Ada"]]);
    // no waiting bubble while the name is set, and a second answer is ignored
    expect(model.state.waiting).toBe(false);
    model.answer("again");
    model.skipName();
    expect(fake.calls).toHaveLength(1);
    expect(log()).toHaveLength(2);

    fake.resolve("setName", "Ada");
    await settle();
    expect(model.state).toMatchObject({ name: "Ada", naming: false, waiting: true });
    expect(fake.members()).toEqual(["setName", "startInterview"]);

    fake.resolve("startInterview", turn("Hi Ada. What's the idea?", "interviewing", { idea: "" }));
    await settle();
    expect(model.state.waiting).toBe(false);
    expect(log().at(-1)).toEqual([2, "orrin", "Hi Ada. What's the idea?"]);
  });

  it("skipping sends the empty name and adds no message from the person", async () => {
    model.skipName();
    expect(fake.called("setName")).toEqual([[""]]);
    expect(log()).toHaveLength(1);
    fake.resolve("setName", null);
    await settle();
    expect(model.state).toMatchObject({ name: null, naming: false });
    expect(fake.waiting("startInterview")).toBe(1);
  });

  it("a rejected set_name takes the name back, says why, and asks again", async () => {
    model.answer("A very long name indeed");
    const tooLong = problem("settings", "That name is longer than I can keep (40 letters at most). Try a shorter one.", "41 letters");
    fake.reject("setName", tooLong);
    await settle();
    expect(log()).toEqual([
      [0, "orrin", GREETING],
      [2, "orrin", tooLong.message],
    ]);
    expect(model.state).toMatchObject({ naming: true, problem: null, waiting: false });
    expect(reports).toEqual([]);

    model.answer("Ada");
    expect(fake.called("setName")).toEqual([["A very long name indeed"], ["Ada"]]);
    expect(log().at(-1)).toEqual([3, "you", "Ada"]);
  });

  it("a rejected skip removes nothing of the greeting", async () => {
    model.skipName();
    fake.reject("setName", "no such command: set_name");
    await settle();
    expect(log()[0]).toEqual([0, "orrin", GREETING]);
    expect(log()).toHaveLength(2);
    expect(model.state.naming).toBe(true);
  });
});

describe("answers and failures", () => {
  it("an answer shows at once, waits, and takes the turn's summary, suggestions and stage", async () => {
    await started();
    model.answer("A recipe app");
    expect(log().at(-1)).toEqual([3, "you", "A recipe app"]);
    expect(model.state.waiting).toBe(true);
    expect(fake.called("sendAnswer")).toEqual([["A recipe app"]]);
    model.answer("ignored while busy");
    expect(fake.called("sendAnswer")).toHaveLength(1);

    fake.resolve("sendAnswer", turn("Who is it for?", "review", { title: "Recipes", idea: "A recipe app" }, ["Offline"]));
    await settle();
    expect(model.state).toMatchObject({
      waiting: false,
      stage: "review",
      suggestions: ["Offline"],
      summary: { title: "Recipes", idea: "A recipe app", audience: "" },
    });
    expect(log().at(-1)).toEqual([4, "orrin", "Who is it for?"]);
  });

  it.each<[ProblemKind, Trouble[]]>([
    ["unexpected", [{ event: "interview-http", code: "unexpected" }]],
    ["tooSlow", [{ event: "interview-http", code: "tooSlow" }]],
    ["toolSaid", []],
    ["full", []],
  ])("a failed answer of kind %s keeps the answer, sets the problem and reports %j", async (kind, expected) => {
    await started();
    model.answer("Mine");
    fake.reject("sendAnswer", problem(kind));
    await settle();
    expect(model.state.problem).toEqual(problem(kind));
    expect(model.state.waiting).toBe(false);
    expect(log().at(-1)).toEqual([3, "you", "Mine"]);
    expect(reports).toEqual(expected);
  });

  it("retry sends the failed answer again without adding it twice", async () => {
    await started();
    model.answer("Mine");
    fake.reject("sendAnswer", problem("tooSlow"));
    await settle();
    model.retry();
    expect(model.state.problem).toBeNull();
    expect(model.state.waiting).toBe(true);
    expect(fake.called("sendAnswer")).toEqual([["Mine"], ["Mine"]]);
    fake.resolve("sendAnswer", turn("Next?"));
    await settle();
    expect(log().filter(([, from]) => from === "you").map(([, , t]) => t)).toEqual(["Ada", "Mine"]);
    // a success forgets the failed request
    model.retry();
    expect(fake.called("sendAnswer")).toHaveLength(2);
  });

  it("rephrase takes the answer back and leaves nothing to retry", async () => {
    await started();
    model.answer("Something odd");
    fake.reject("sendAnswer", problem("toolSaid"));
    await settle();
    model.rephrase();
    expect(model.state.problem).toBeNull();
    expect(log().at(-1)).toEqual([2, "orrin", "What's the idea?"]);
    model.retry();
    expect(fake.called("sendAnswer")).toHaveLength(1);
  });

  it("rephrase does nothing after a failed start", async () => {
    model.answer("Ada");
    fake.resolve("setName", "Ada");
    await settle();
    fake.reject("startInterview", problem("unexpected"));
    await settle();
    model.rephrase();
    expect(model.state.problem).toEqual(problem("unexpected"));
    expect(log().at(-1)).toEqual([1, "you", "Ada"]);
  });

  it("a rejection without a problem object becomes an unexpected problem", async () => {
    await started();
    model.answer("Mine");
    fake.reject("sendAnswer", "no such command: send_answer");
    await settle();
    expect(model.state.problem).toMatchObject({ kind: "unexpected", details: "no such command: send_answer" });
    expect(reports).toEqual([{ event: "interview-http", code: "unexpected" }]);
  });
});

describe("start over", () => {
  it("empties the log without the greeting, keeps the name, and a failed start over retries with start_interview", async () => {
    await started();
    model.answer("Mine");
    fake.resolve("sendAnswer", turn("Done?", "complete", { title: "T", idea: "I" }, ["s"]));
    await settle();

    model.startOver();
    expect(model.state).toMatchObject({
      messages: [],
      stage: "interviewing",
      suggestions: [],
      waiting: true,
      name: "Ada",
      naming: false,
    });
    expect(model.state.summary.title).toBe("");
    expect(fake.called("startNewInterview")).toHaveLength(1);
    model.startOver();
    expect(fake.called("startNewInterview")).toHaveLength(1);

    fake.reject("startNewInterview", problem("unexpected"));
    await settle();
    model.retry();
    expect(fake.called("startNewInterview")).toHaveLength(1);
    expect(fake.called("startInterview")).toHaveLength(2);

    fake.resolve("startInterview", turn("Welcome back."));
    await settle();
    // ids keep rising across the new interview
    expect(log()).toEqual([[5, "orrin", "Welcome back."]]);
  });

  it("a full problem from the new interview's opening is held", async () => {
    await started();
    model.startOver();
    fake.reject("startNewInterview", problem("full", "We're full today – join the waitlist and we'll let you know"));
    await settle();
    expect(model.state.problem?.kind).toBe("full");
    expect(reports).toEqual([]);
  });
});

describe("listeners", () => {
  it("hears every change and can stop listening", async () => {
    const heard = vi.fn();
    const stop = model.subscribe(heard);
    model.answer("Ada");
    expect(heard).toHaveBeenCalled();
    stop();
    heard.mockClear();
    fake.resolve("setName", "Ada");
    await settle();
    expect(heard).not.toHaveBeenCalled();
  });
});

describe("restoring after the page was started again", () => {
  it("holds answers off while it asks, and keeps the greeting when the ask fails", async () => {
    void model.restore();
    expect(model.state.waiting).toBe(true);
    expect(model.answer("Ada")).toBe(false);
    fake.reject("currentInterview", "the native bridge is not available");
    await settle();
    expect(log()).toEqual([[0, "orrin", GREETING]]);
    expect(model.state).toMatchObject({ naming: true, waiting: false });
    expect(reports).toEqual([]);
  });

  it("takes the stage, the saved mark and the ids on from what native holds", async () => {
    void model.restore();
    fake.resolve("currentInterview", {
      started: true,
      name: null,
      transcript: [{ from: "orrin", text: "Here's your plan." }],
      turn: turn("Here's your plan.", "complete"),
      stage: "complete",
      plan: null,
      saved: true,
    });
    await settle();
    expect(log()).toEqual([
      [0, "orrin", GREETING],
      [1, "orrin", "Here's your plan."],
    ]);
    expect(model.state).toMatchObject({ stage: "complete", saved: true, naming: false, name: null });
    model.startOver();
    expect(model.state.saved).toBe(false);
  });
});
