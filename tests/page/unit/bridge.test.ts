import { afterEach, describe, expect, it, vi } from "vitest";
import { bridge, invoke } from "@page/bridge";
import type { Command } from "@page/bridge";

function install(reply: (message: unknown) => unknown) {
  const postMessage = vi.fn(async (message: unknown) => reply(message));
  window.webkit = { messageHandlers: { orrin: { postMessage } } };
  return postMessage;
}

afterEach(() => {
  delete window.webkit;
});

describe("invoke", () => {
  it("posts the command with an empty arguments object when none is given", async () => {
    const post = install(() => ({ ok: "fine" }));
    await expect(invoke("report_setting")).resolves.toBe("fine");
    expect(post).toHaveBeenCalledWith({ cmd: "report_setting", args: {} });
  });

  it.each([
    ["a result", { ok: { approach: "a" } }, "resolves", { approach: "a" }],
    ["a null result", { ok: null }, "resolves", null],
    [
      "a problem",
      { problem: { kind: "tooSlow", message: "m", details: "" } },
      "rejects",
      { kind: "tooSlow", message: "m", details: "" },
    ],
    ["the bridge's plain text", { rejected: "no such command: nope" }, "rejects", "no such command: nope"],
    ["an envelope given as JSON text", '{"ok":[1,2]}', "rejects", "the native bridge gave an answer of the wrong shape"],
    ["an envelope of the wrong shape", { nothing: 1 }, "rejects", "the native bridge gave an answer of the wrong shape"],
    ["a reply that is not JSON", "{oops", "rejects", "the native bridge gave an answer of the wrong shape"],
  ])("unwraps %s", async (_name, envelope, outcome, value) => {
    install(() => envelope);
    const call = invoke("x" as Command, { a: 1 });
    if (outcome === "resolves") await expect(call).resolves.toEqual(value);
    else await expect(call).rejects.toEqual(value);
  });

  it("rejects with plain text when there is no native bridge", async () => {
    await expect(invoke("set_name", { name: "x" })).rejects.toBe("the native bridge is not available");
  });

  it("rejects with the text of an error thrown by the handler", async () => {
    install(() => {
      throw new Error("handler went away");
    });
    await expect(invoke("x" as Command)).rejects.toBe("handler went away");
  });
});

describe("bridge members", () => {
  it.each([
    ["setName", ["Ada"], "set_name", { name: "Ada" }],
    ["startInterview", [], "start_interview", {}],
    ["startNewInterview", [], "start_new_interview", {}],
    ["sendAnswer", ["hi"], "send_answer", { text: "hi" }],
    ["writePlan", [], "write_plan", {}],
    ["saveFile", ["plan"], "save_file", { keep: "plan" }],
    ["copyDocument", ["conversation"], "copy_document", { keep: "conversation" }],
    ["openWaitlist", [], "open_waitlist", {}],
    ["takePicture", [], "take_picture", {}],
    ["dropPicture", [], "drop_picture", {}],
    ["sendFeedback", ["looks", "odd", true], "send_feedback", { kind: "looks", text: "odd", picture: true }],
    ["reportSetting", [], "report_setting", {}],
    ["setReportSetting", ["off"], "set_report_setting", { setting: "off" }],
    ["pendingCrash", [], "pending_crash", {}],
    [
      "sendReport",
      ["crash", null, false, "2026-01-02T03:04:05.678Z"],
      "send_report",
      { event: "crash", code: null, picture: false, crashTime: "2026-01-02T03:04:05.678Z" },
    ],
  ] as const)("%s calls %s with its arguments by name", async (member, args, cmd, named) => {
    const post = install(() => ({ ok: null }));
    await (bridge[member] as (...a: unknown[]) => Promise<unknown>)(...args);
    expect(post).toHaveBeenCalledWith({ cmd, args: named });
  });

  it("has exactly the sixteen members", () => {
    expect(Object.keys(bridge)).toHaveLength(16);
  });
});
