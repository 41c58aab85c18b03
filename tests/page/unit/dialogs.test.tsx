import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FeedbackDialog } from "@page/dialogs/feedback";
import { problem, settle, turn } from "./fake-bridge";
import { fakeBridge } from "./fake-bridge";
import { frames, renderApp, renderPage, startUp } from "./render";

afterEach(cleanup);

const PICTURE = "Include a picture of this window";
const dialog = (heading: string) => document.querySelector(`section[role=dialog][aria-labelledby=${heading}]`);
const feedback = () => dialog("feedback-heading");
const sendButton = () => feedback()!.querySelector("button[type=submit]") as HTMLButtonElement;
const box = () => document.getElementById("feedback-text") as HTMLTextAreaElement;
const typeNote = (text: string) => fireEvent.input(box(), { target: { value: text } });
const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey });

function openFeedback() {
  const app = renderApp();
  fireEvent.click(screen.getByText("Feedback"));
  return app;
}

async function withPicture(app: ReturnType<typeof renderApp>, url = "data:image/png;base64,AAAA") {
  fireEvent.click(screen.getByLabelText(PICTURE));
  await frames();
  await act(async () => {
    app.fake.resolve("takePicture", url);
    await settle();
  });
}

describe("the feedback dialog", () => {
  it("opens from the strip in the shared frame, with its form in order", () => {
    openFeedback();
    const card = feedback()!;
    expect(card.className).toBe("card feedback-card");
    expect(card.getAttribute("aria-modal")).toBe("true");
    expect(card.parentElement!.matches("div.app > div.intro-backdrop[role=presentation]")).toBe(true);
    expect(card.querySelector("h1#feedback-heading")!.textContent).toBe("Send feedback");
    const legend = card.querySelector("form > fieldset.feedback-choices > legend.field-label")!;
    expect(legend.textContent).toBe("What's it about?");
    const kinds = [...card.querySelectorAll("label.feedback-choice input[type=radio]")];
    expect(kinds.map((r) => [(r as HTMLInputElement).name, (r as HTMLInputElement).value, r.parentElement!.textContent])).toEqual([
      ["feedback-kind", "looks", "Looks and feel"],
      ["feedback-kind", "confused", "Something confused me"],
      ["feedback-kind", "broke", "Something broke"],
    ]);
    expect(screen.getByLabelText("Tell us more")).toBe(box());
    expect(box().className).toBe("composer-input feedback-text");
    expect(box().getAttribute("rows")).toBe("4");
    expect(box().placeholder).toBe("What happened, or what would make it better?");
    const pictureBox = screen.getByLabelText(PICTURE);
    expect(pictureBox.parentElement!.className).toBe("feedback-choice feedback-picture-box");
    expect([...card.querySelectorAll(".card-actions button")].map((b) => [b.textContent, b.className])).toEqual([
      ["Send", "button button-primary"],
      ["Cancel", "button"],
    ]);
  });

  it("allows Send only with a kind and words or a picture; spaces are no words", async () => {
    const app = openFeedback();
    expect(sendButton().disabled).toBe(true);
    typeNote("   \n ");
    fireEvent.click(screen.getByLabelText("Something broke"));
    expect(sendButton().disabled).toBe(true);
    fireEvent.submit(sendButton().form!);
    expect(app.fake.called("sendFeedback")).toEqual([]);
    await withPicture(app);
    expect(sendButton().disabled).toBe(false);
    fireEvent.submit(sendButton().form!);
    expect(app.fake.called("sendFeedback")).toEqual([["broke", "", true]]);
  });

  it("keeps at most 4,000 characters, counted as characters rather than UTF-16 units", () => {
    openFeedback();
    typeNote("a".repeat(4001));
    expect(box().value).toHaveLength(4000);
    const emoji = "😀".repeat(4000);
    typeNote(emoji);
    expect(box().value).toBe(emoji);
    typeNote(emoji + "😀");
    expect(box().value).toBe(emoji);
  });

  it("sends the trimmed words; the thanks view's Close closes without dropping the picture", async () => {
    const app = openFeedback();
    fireEvent.click(screen.getByLabelText("Looks and feel"));
    typeNote("  The dots are too small.  ");
    sendButton().focus();
    fireEvent.click(sendButton());
    expect(app.fake.called("sendFeedback")).toEqual([["looks", "The dots are too small.", false]]);
    expect(sendButton().textContent).toBe("Sending…");
    expect(sendButton().disabled).toBe(true);
    await act(async () => {
      app.fake.resolve("sendFeedback", null);
      await settle();
    });
    expect(feedback()!.querySelector("form")).toBeNull();
    expect(feedback()!.querySelector("p.status.status-ok")!.textContent).toBe(
      "Thanks. It's on its way to the people who build Orrin.",
    );
    const close = screen.getByText("Close");
    expect(close.className).toBe("button button-primary");
    // Send went with the form: Close has the focus, described by the thanks.
    expect(document.activeElement).toBe(close);
    expect(close.getAttribute("aria-describedby")).toBe("feedback-thanks");
    expect(document.getElementById("feedback-thanks")!.textContent).toBe(
      "Thanks. It's on its way to the people who build Orrin.",
    );
    fireEvent.click(close);
    expect(feedback()).toBeNull();
    expect(app.fake.called("dropPicture")).toEqual([]);
  });

  it("a failed send shows its problem, keeps the form and reports feedback-failed", async () => {
    const app = openFeedback();
    fireEvent.click(screen.getByLabelText("Something confused me"));
    typeNote("Where is my plan?");
    fireEvent.click(sendButton());
    await act(async () => {
      app.fake.reject("sendFeedback", problem("tooSlow", "That took too long."));
      await settle();
    });
    expect(feedback()!.querySelector(".status-error .problem-message")!.textContent).toBe("That took too long.");
    expect(box().value).toBe("Where is my plan?");
    expect((screen.getByLabelText("Something confused me") as HTMLInputElement).checked).toBe(true);
    expect(sendButton().textContent).toBe("Send");
    expect(sendButton().disabled).toBe(false);
    expect(app.reports).toEqual([{ event: "feedback-failed", code: "tooSlow" }]);

    fireEvent.click(sendButton());
    await act(async () => {
      app.fake.reject("sendFeedback", "the native bridge is not available");
      await settle();
    });
    expect(app.reports.at(-1)).toEqual({ event: "feedback-failed", code: "unexpected" });
  });

  it("vanishes with its backdrop while the picture is taken, and comes back with the preview", async () => {
    const app = openFeedback();
    fireEvent.click(screen.getByLabelText(PICTURE));
    expect(document.querySelector(".intro-backdrop")).toBeNull();
    expect(app.fake.called("takePicture")).toEqual([]);
    await frames();
    expect(app.fake.called("takePicture")).toEqual([[]]);
    expect(document.querySelector(".intro-backdrop")).toBeNull();
    await act(async () => {
      app.fake.resolve("takePicture", "data:image/png;base64,AAAA");
      await settle();
    });
    const figure = feedback()!.querySelector("figure.feedback-picture")!;
    expect(figure.querySelector("img")!.getAttribute("src")).toBe("data:image/png;base64,AAAA");
    expect(figure.querySelector("img")!.getAttribute("alt")).toBe("The picture of this window that will be sent");
    expect(figure.querySelector("figcaption.fine-print")!.textContent).toBe(
      "This is the picture that will be sent. Only Orrin's window is in it.",
    );
    expect(document.activeElement).toBe(screen.getByLabelText(PICTURE));
  });

  it("a failed picture shows its problem, unticks the box and is not reported", async () => {
    const app = openFeedback();
    fireEvent.click(screen.getByLabelText(PICTURE));
    await frames();
    await act(async () => {
      app.fake.reject("takePicture", problem("unexpected", "No picture.", "the window didn't draw its picture in time"));
      await settle();
    });
    expect(feedback()!.querySelector(".problem-message")!.textContent).toBe("No picture.");
    expect((screen.getByLabelText(PICTURE) as HTMLInputElement).checked).toBe(false);
    expect(feedback()!.querySelector("figure")).toBeNull();
    expect(app.reports).toEqual([]);
  });

  it("unticking drops the picture and shows a failure to drop it", async () => {
    const app = openFeedback();
    await withPicture(app);
    fireEvent.click(screen.getByLabelText(PICTURE));
    expect(app.fake.called("dropPicture")).toEqual([[]]);
    expect(feedback()!.querySelector("figure")).toBeNull();
    await act(async () => {
      app.fake.reject("dropPicture", problem("unexpected", "Couldn't drop it."));
      await settle();
    });
    expect(feedback()!.querySelector(".problem-message")!.textContent).toBe("Couldn't drop it.");
  });

  it.each([
    ["after taking a picture, drops it", true, [[]]],
    ["without one, drops nothing", false, []],
  ])("Cancel %s", async (_name, taken, drops) => {
    const app = openFeedback();
    if (taken) await withPicture(app);
    fireEvent.click(screen.getByText("Cancel"));
    expect(feedback()).toBeNull();
    expect(app.fake.called("dropPicture")).toEqual(drops);
  });

  it("gone before the picture is taken: the frames are cancelled and a late picture ignored", async () => {
    const fake = fakeBridge();
    const sender = { takePicture: fake.bridge.takePicture, dropPicture: fake.bridge.dropPicture, send: fake.bridge.sendFeedback };
    const first = render(<FeedbackDialog sender={sender} onClose={() => {}} onSendFailed={() => {}} />);
    fireEvent.click(screen.getByLabelText(PICTURE));
    first.unmount();
    await frames();
    expect(fake.called("takePicture")).toEqual([]);

    const second = render(<FeedbackDialog sender={sender} onClose={() => {}} onSendFailed={() => {}} />);
    fireEvent.click(screen.getByLabelText(PICTURE));
    await frames();
    second.unmount();
    const failures = vi.fn();
    window.addEventListener("error", failures);
    await act(async () => {
      fake.resolve("takePicture", "data:image/png;base64,AAAA");
      await settle();
    });
    window.removeEventListener("error", failures);
    expect(failures).not.toHaveBeenCalled();
    expect(document.querySelector(".intro-backdrop")).toBeNull();
  });
});

describe("the settings dialog", () => {
  it("shows the setting, stores a choice at once, and keeps it shown when storing fails", async () => {
    const { fake } = renderPage();
    await startUp(fake, "off");
    fireEvent.click(screen.getByText("Settings"));
    const card = dialog("settings-heading")!;
    expect(card.querySelector("h1#settings-heading")!.textContent).toBe("Settings");
    expect(card.querySelector("legend.field-label")!.textContent).toBe("Error reports");
    const radios = [...card.querySelectorAll("input[type=radio]")] as HTMLInputElement[];
    expect(radios.map((r) => [r.name, r.value, r.parentElement!.textContent, r.checked])).toEqual([
      ["report-setting", "ask", "Ask each time", false],
      ["report-setting", "always", "Always allow", false],
      ["report-setting", "off", "Off", true],
    ]);
    expect(card.querySelector("p.fine-print")!.textContent).toBe(
      "A report holds only facts about this computer and what went wrong. It never includes your interview answers or plan.",
    );
    expect(document.activeElement).toBe(radios[2]);

    fireEvent.click(radios[1]);
    expect(fake.called("setReportSetting")).toEqual([["always"]]);
    // Judged by the new choice while it is still being stored.
    act(() => {
      window.dispatchEvent(new ErrorEvent("error", { error: new TypeError("x") }));
    });
    expect(fake.called("sendReport")).toEqual([["ui-exception", "TypeError", false, null]]);
    await act(async () => {
      fake.reject("setReportSetting", problem("unexpected", "I couldn't keep that setting.", "preview-settings.json: Read-only file system"));
      await settle();
    });
    expect(card.querySelector(".status-error .problem-message")!.textContent).toBe("I couldn't keep that setting.");
    expect(radios[1].checked).toBe(true);

    fireEvent.click(radios[0]);
    expect(card.querySelector(".status-error")).toBeNull();
    fireEvent.click(screen.getByText("Done"));
    expect(dialog("settings-heading")).toBeNull();
  });
});

describe("focus in dialogs", () => {
  it("moves in, goes round with Tab, leaves with Escape and returns to the opener", () => {
    renderApp();
    const opener = screen.getByText("Feedback");
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText("Looks and feel"));
    screen.getByText("Cancel").focus();
    tab();
    expect(document.activeElement).toBe(screen.getByLabelText("Looks and feel"));
    tab(true);
    expect(document.activeElement).toBe(screen.getByText("Cancel"));
    // A focus that lands outside comes back.
    act(() => screen.getByText("Settings").focus());
    expect(feedback()!.contains(document.activeElement)).toBe(true);

    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(feedback()).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("Escape in the settings dialog closes it and gives the focus back to Settings", () => {
    renderApp();
    const opener = screen.getByText("Settings");
    opener.focus();
    fireEvent.click(opener);
    expect(dialog("settings-heading")!.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(dialog("settings-heading")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("a reply that lands while a dialog is open leaves the focus in the dialog", async () => {
    const app = renderApp();
    fireEvent.click(screen.getByText("Skip"));
    await act(async () => {
      app.fake.resolve("setName", null);
      await settle();
    });
    fireEvent.click(screen.getByText("Feedback"));
    const inside = screen.getByLabelText("Looks and feel");
    expect(document.activeElement).toBe(inside);
    await act(async () => {
      app.fake.resolve("startInterview", turn("What's the idea?", "review"));
      await settle();
    });
    expect(document.activeElement).toBe(inside);
    fireEvent.click(screen.getByText("Cancel"));
    expect(document.activeElement).toBe(screen.getByText("Feedback"));
  });

  it("the prompt over the feedback dialog takes the focus and gives it back to the dialog", async () => {
    const { fake } = renderPage();
    await startUp(fake);
    fireEvent.click(screen.getByText("Feedback"));
    fireEvent.click(screen.getByLabelText("Something broke"));
    typeNote("It stopped.");
    sendButton().focus();
    fireEvent.click(sendButton());
    await act(async () => {
      fake.reject("sendFeedback", problem("tooSlow", "That took too long."));
      await settle();
    });
    const prompt = document.querySelector("section[role=alertdialog]")!;
    expect(prompt.querySelector("p")!.textContent).toBe("Your feedback couldn't be sent.");
    // Drawn after the app, so it lies over the dialog.
    expect(document.querySelector("div.app ~ .intro-backdrop section[role=alertdialog]")).toBe(prompt);
    expect(document.activeElement).toBe(screen.getByText("Send this time"));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(document.querySelector("section[role=alertdialog]")).toBeNull();
    expect(feedback()).not.toBeNull();
    expect(feedback()!.contains(document.activeElement)).toBe(true);
  });
});
