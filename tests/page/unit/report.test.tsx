import { act, cleanup, fireEvent, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { REPORT_NOT_SENT, REPORT_SENT } from "@page/report";
import type { ProblemKind } from "@page/types";
import { problem, settle } from "./fake-bridge";
import type { FakeBridge } from "./fake-bridge";
import { frames, renderPage, startUp } from "./render";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const CRASH_REASON = "Orrin Preview stopped unexpectedly the last time it was open.";
const TIME = "2026-12-18T22:04:05.123Z";

const prompt = () => document.querySelector("section[role=alertdialog]");
const toast = () => document.querySelector("p.toast[role=status]")!.textContent;
const fail = (error?: unknown) =>
  act(() => {
    window.dispatchEvent(new ErrorEvent("error", error === undefined ? {} : { error }));
  });
const reject = (reason: unknown) =>
  act(() => {
    window.dispatchEvent(Object.assign(new Event("unhandledrejection"), { reason }));
  });
const buttons = () =>
  [...prompt()!.querySelectorAll(".card-actions button")].map((b) => [
    b.textContent,
    b.className,
    (b as HTMLButtonElement).disabled,
  ]);

async function skipToFailedStart(fake: FakeBridge, kind: ProblemKind = "tooSlow") {
  fireEvent.click(screen.getByText("Skip"));
  await act(async () => {
    fake.resolve("setName", null);
    await settle();
    fake.reject("startInterview", problem(kind, "I took too long."));
    await settle();
  });
}

describe("startup", () => {
  it("reads the setting twice, then asks once for a crash, and offers it under ask", async () => {
    const { fake } = renderPage();
    expect(fake.members()).toEqual(["reportSetting", "reportSetting"]);
    await startUp(fake, "ask", { timestamp: TIME });
    expect(fake.members()).toEqual(["reportSetting", "reportSetting", "pendingCrash"]);

    const dialog = prompt()!;
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.getAttribute("aria-labelledby")).toBe("report-heading");
    expect(dialog.parentElement!.matches("div.intro-backdrop[role=presentation]")).toBe(true);
    expect(dialog.className).toBe("card feedback-card");
    expect(dialog.querySelector("h1#report-heading")!.textContent).toBe("Something went wrong");
    expect([...dialog.querySelectorAll(":scope > p")].map((p) => p.textContent)).toEqual([
      CRASH_REASON,
      "Send a report to Orrin support? This never includes your interview answers or plan.",
    ]);
    expect(buttons()).toEqual([
      ["Send this time", "button button-primary", false],
      ["Always allow", "button", false],
      ["Don't send", "button button-quiet", false],
    ]);
    expect(document.activeElement).toBe(screen.getByText("Send this time"));

    fireEvent.click(screen.getByText("Send this time"));
    expect(fake.called("sendReport")).toEqual([["crash", "panic", false, TIME]]);
    expect(buttons().every(([, , disabled]) => disabled)).toBe(true);
    await act(async () => {
      fake.resolve("sendReport", null);
      await settle();
    });
    expect(prompt()).toBeNull();
    expect(toast()).toBe(REPORT_SENT);
    // The toast comes after the app and the prompt.
    expect(document.querySelector("div.app ~ p.toast")).not.toBeNull();
  });

  it.each([
    ["off", { timestamp: TIME }, "off"],
    ["always", { timestamp: TIME }, "always"],
    ["ask", null, "ask"],
    ["a value that is no setting", { timestamp: TIME }, "ask"],
  ])("with %s and that crash: %s", async (setting, crash, judged) => {
    const { fake } = renderPage();
    await startUp(fake, setting, crash);
    expect(prompt() !== null).toBe(judged === "ask" && crash !== null);
    expect(fake.called("sendReport")).toEqual(judged === "always" ? [["crash", "panic", false, TIME]] : []);
  });

  it("a rejected read leaves both settings at ask and asks for no crash", async () => {
    const { fake } = renderPage();
    await act(async () => {
      fake.reject("reportSetting", problem("unexpected"));
      fake.reject("reportSetting", problem("unexpected"));
      await settle();
    });
    expect(fake.waiting("pendingCrash")).toBe(0);
    fireEvent.click(screen.getByText("Settings"));
    expect((screen.getByLabelText("Ask each time") as HTMLInputElement).checked).toBe(true);
    await fail(new TypeError("x"));
    expect(prompt()).not.toBeNull();
  });

  it("shows the first read in the settings dialog; judges by the second", async () => {
    const { fake } = renderPage();
    await act(async () => {
      fake.resolve("reportSetting", "always");
      fake.resolve("reportSetting", "off");
      await settle();
      fake.resolve("pendingCrash", { timestamp: TIME });
      await settle();
    });
    expect(prompt()).toBeNull();
    expect(fake.called("sendReport")).toEqual([]);
    fireEvent.click(screen.getByText("Settings"));
    expect((screen.getByLabelText("Always allow") as HTMLInputElement).checked).toBe(true);
  });
});

describe("judging a trouble", () => {
  it("under always sends at once without a picture, and the toast stays 4 seconds", async () => {
    const { fake } = renderPage();
    await startUp(fake, "always");
    await skipToFailedStart(fake);
    expect(fake.called("sendReport")).toEqual([["interview-http", "tooSlow", false, null]]);
    vi.useFakeTimers();
    expect(prompt()).toBeNull();
    await act(async () => {
      fake.resolve("sendReport", null);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(toast()).toBe(REPORT_SENT);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    // A new toast starts the 4 seconds again.
    await fail();
    await act(async () => {
      fake.reject("sendReport", problem("tooSlow"));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(toast()).toBe(REPORT_NOT_SENT);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3999);
    });
    expect(toast()).toBe(REPORT_NOT_SENT);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(toast()).toBe("");
  });

  it("under off nothing is offered or sent", async () => {
    const { fake } = renderPage();
    await startUp(fake, "off");
    await skipToFailedStart(fake);
    await fail(new TypeError("x"));
    expect(prompt()).toBeNull();
    expect(fake.called("sendReport")).toEqual([]);
  });

  it("under ask a failed start opens the prompt; a second trouble meanwhile is lost", async () => {
    const { fake } = renderPage();
    await startUp(fake);
    await skipToFailedStart(fake);
    expect(prompt()!.querySelector("p")!.textContent).toBe("Orrin couldn't get his reply from his server.");
    await fail(new TypeError("x"));
    expect(document.querySelectorAll("section[role=alertdialog]")).toHaveLength(1);

    fireEvent.click(screen.getByText("Send this time"));
    await act(async () => {
      fake.resolve("sendReport", null);
      await settle();
    });
    expect(fake.called("sendReport")).toEqual([["interview-http", "tooSlow", false, null]]);
    // Closed: the next trouble opens it again.
    await fail(new TypeError("x"));
    expect(prompt()!.querySelector("p")!.textContent).toBe("Part of this window stopped working the way it should.");
  });

  it.each([
    ["an uncaught error", () => fail(new TypeError("x")), "TypeError"],
    ["an uncaught error without an error object", () => fail(), "Error"],
    ["a rejection with an error", () => reject(new RangeError("x")), "RangeError"],
    ["a rejection with a plain value", () => reject("nope"), "UnhandledRejection"],
  ])("%s reports ui-exception with %s", async (_name, happen, code) => {
    const { fake } = renderPage();
    await startUp(fake, "always");
    await happen();
    expect(fake.called("sendReport")).toEqual([["ui-exception", code, false, null]]);
  });

  it("the engine's notice of a resize observer loop is no trouble", async () => {
    const { fake } = renderPage();
    await startUp(fake, "always");
    await act(() => {
      window.dispatchEvent(
        new ErrorEvent("error", { message: "ResizeObserver loop completed with undelivered notifications." }),
      );
    });
    expect(fake.called("sendReport")).toEqual([]);
  });

  it("the full and toolSaid kinds are not offered", async () => {
    const { fake } = renderPage();
    await startUp(fake);
    await skipToFailedStart(fake, "toolSaid");
    expect(prompt()).toBeNull();
  });
});

describe("the prompt's actions", () => {
  async function prompted() {
    const page = renderPage();
    await startUp(page.fake, "ask", { timestamp: TIME });
    return page;
  }

  it("Always allow stores always before sending; later troubles go without asking", async () => {
    const { fake } = await prompted();
    fireEvent.click(screen.getByText("Always allow"));
    expect(fake.called("setReportSetting")).toEqual([["always"]]);
    expect(fake.called("sendReport")).toEqual([]);
    await act(async () => {
      fake.resolve("setReportSetting", null);
      await settle();
    });
    expect(fake.called("sendReport")).toEqual([["crash", "panic", false, TIME]]);
    await act(async () => {
      fake.resolve("sendReport", null);
      await settle();
    });
    expect(prompt()).toBeNull();
    await fail(new TypeError("x"));
    expect(prompt()).toBeNull();
    expect(fake.called("sendReport")).toHaveLength(2);
    fireEvent.click(screen.getByText("Settings"));
    expect((screen.getByLabelText("Always allow") as HTMLInputElement).checked).toBe(true);
  });

  it.each([
    ["Always allow whose store fails sends nothing", "Always allow", "setReportSetting"],
    ["Send this time whose send fails", "Send this time", "sendReport"],
  ] as const)("%s: the prompt stays with the problem, usable again", async (_name, press, failing) => {
    const { fake } = await prompted();
    fireEvent.click(screen.getByText(press));
    await act(async () => {
      fake.reject(failing, problem("unexpected", "I couldn't do that.", "writing: no room"));
      await settle();
    });
    if (failing === "setReportSetting") expect(fake.called("sendReport")).toEqual([]);
    expect(prompt()!.querySelector(".status-error .problem-message")!.textContent).toBe("I couldn't do that.");
    expect(buttons().every(([, , disabled]) => !disabled)).toBe(true);
    expect(toast()).toBe("");
  });

  it("Don't send closes without waiting, and drops no picture it did not take; Escape is Don't send", async () => {
    const { fake } = await prompted();
    fireEvent.click(screen.getByText("Don't send"));
    expect(fake.called("dropPicture")).toEqual([]);
    expect(prompt()).toBeNull();
    expect(fake.called("sendReport")).toEqual([]);

    await fail(new TypeError("x"));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(prompt()).toBeNull();
    expect(fake.called("dropPicture")).toEqual([]);
  });

  it("with a picture: taken while the prompt is away, sent with the report, dropped on untick", async () => {
    const { fake } = await prompted();
    fireEvent.click(screen.getByLabelText("Include a picture of this window"));
    expect(document.querySelector(".intro-backdrop")).toBeNull();
    expect(fake.called("takePicture")).toEqual([]);
    await frames();
    expect(fake.called("takePicture")).toEqual([[]]);
    await act(async () => {
      fake.resolve("takePicture", "data:image/png;base64,AAAA");
      await settle();
    });
    const box = screen.getByLabelText("Include a picture of this window") as HTMLInputElement;
    expect(box.checked).toBe(true);
    expect(document.activeElement).toBe(box);
    const figure = prompt()!.querySelector("figure.feedback-picture")!;
    expect(figure.querySelector("img")!.getAttribute("src")).toBe("data:image/png;base64,AAAA");
    expect(figure.querySelector("img")!.getAttribute("alt")).toBe("The picture of this window that will be sent");
    expect(figure.querySelector("figcaption.fine-print")!.textContent).toBe("Only Orrin's window is in it.");

    fireEvent.click(box);
    expect(fake.called("dropPicture")).toEqual([[]]);
    expect(prompt()!.querySelector("figure")).toBeNull();
    // Its failure is ignored.
    await act(async () => {
      fake.reject("dropPicture", problem("unexpected"));
      await settle();
    });
    expect(prompt()!.querySelector(".status-error")).toBeNull();

    fireEvent.click(screen.getByLabelText("Include a picture of this window"));
    await frames();
    await act(async () => {
      fake.resolve("takePicture", "data:image/png;base64,BBBB");
      await settle();
    });
    fireEvent.click(screen.getByText("Send this time"));
    expect(fake.called("sendReport")).toEqual([["crash", "panic", true, TIME]]);
  });

  it("a picture that fails shows its problem and the box stays unticked", async () => {
    const { fake } = await prompted();
    fireEvent.click(screen.getByLabelText("Include a picture of this window"));
    await frames();
    await act(async () => {
      fake.reject("takePicture", problem("unexpected", "No picture.", "the window didn't draw its picture in time"));
      await settle();
    });
    expect(prompt()!.querySelector(".problem-message")!.textContent).toBe("No picture.");
    expect((screen.getByLabelText("Include a picture of this window") as HTMLInputElement).checked).toBe(false);
  });
});

describe("focus around the prompt", () => {
  it("a failed answer's prompt gives the focus back to Try again when it closes", async () => {
    const { fake } = renderPage();
    await startUp(fake);
    await skipToFailedStart(fake);
    expect(document.activeElement).toBe(screen.getByText("Send this time"));
    fireEvent.click(screen.getByText("Don't send"));
    expect(document.activeElement).toBe(screen.getByText("Try again"));
  });
});
