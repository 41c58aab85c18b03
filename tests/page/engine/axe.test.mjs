// Accessibility in WebKit: an axe-core audit of every screen and dialog in both appearances,
// and the scrolling panes driven by real keys.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { FULL, WHOLE_SUMMARY, openPage, pageDir, turn } from "./harness.mjs";

const AXE = readFileSync(createRequire(join(pageDir, "package.json")).resolve("axe-core/axe.min.js"), "utf8");

const IDEAS = ["Photos of the original cards", "A shopping list from a recipe"];
const LONG_REPLY = Array.from({ length: 30 }, (_, i) => `Line ${i + 1} of a long reply about the recipe box.`).join("\n");

// Every rule axe runs by default, best practices included; one line per violation.
async function audit(page) {
  await page.run(`if (!window.axe) { ${AXE}\n }`);
  await page.frames();
  const violations = await page.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    axe.run(document, { resultTypes: ["violations"] }).then(
      (r) => done(r.violations.map((v) => v.id + " " + v.nodes.map((n) => n.target.join(" ")).join(", "))),
      (e) => done(["axe failed: " + e]),
    );
  `);
  return violations;
}

const clean = async (page, screen) => assert.deepEqual(await audit(page), [], `${screen}: axe found violations`);

for (const mode of ["light", "dark"]) {
  describe(`axe in the ${mode} appearance`, () => {
    let page;
    before(async () => {
      page = await openPage({ dark: mode === "dark" });
    });
    after(() => page?.close());

    it("finds nothing on any screen of an interview, from the greeting to the full screen", async () => {
      await clean(page, "greeting");

      await page.type("Ada");
      await clean(page, "name being set");
      await page.answer("set_name", { ok: "Ada" });
      await clean(page, "waiting for the first reply");
      await page.answer("start_interview", turn("Hi Ada! What's the app you have in mind?"));
      await page.type("A recipe box for my family.");
      await page.answer("send_answer", turn(LONG_REPLY, "interviewing", { title: WHOLE_SUMMARY.title, idea: WHOLE_SUMMARY.idea }, IDEAS));
      await clean(page, "workspace with a long reply and ideas");

      await page.type("Mostly my mum.");
      await page.answer("send_answer", {
        problem: { kind: "toolSaid", message: "I couldn't put that well. Try again?", details: "checking the draft: too long" },
      });
      await clean(page, "problem bar");
      await page.click("Try again");
      await page.answer("send_answer", turn("Here's what I have. Is that right?", "review", WHOLE_SUMMARY));
      await clean(page, "read-back with the whole summary");
      await page.click("Change something");
      await clean(page, "read-back, changing something");
      await page.type("No changes after all.");
      await page.answer("send_answer", turn("Good. Shall I write it up?", "review", WHOLE_SUMMARY));

      await page.type("That's right.");
      await page.answer("send_answer", turn("Great, I'll write up the plan now.", "complete", WHOLE_SUMMARY));
      await clean(page, "plan being written");
      await page.answer("write_plan", {
        problem: { kind: "unexpected", message: "I couldn't write up your plan.", details: "reading the plan: bad json" },
      });
      // Under "ask" the failure is offered as a report first.
      await clean(page, "plan write failed, the report prompt over it");
      await page.click("Don't send");
      await clean(page, "plan write failed");
      await page.click("Try again");
      await page.answer("write_plan", {
        ok: {
          approach: "Start with a shared list of recipes the family can add to from their phones.",
          nextSteps: ["Type in ten favourite recipes", "Share the box with your sisters", "Add a photo to each card"],
        },
      });
      await clean(page, "plan written");
      await page.click("Save plan");
      await clean(page, "plan being saved");
      await page.answer("save_file", { ok: "/home/ada/Documents/Family Recipe Box plan.md" });
      await clean(page, "plan saved");
      await page.click("Download conversation");
      await page.answer("save_file", {
        problem: { kind: "saveFailed", message: "I couldn't save the file.", details: "writing the file: disk full" },
      });
      await page.click("Don't send");
      await clean(page, "save failed");
      await page.click("Join the waitlist – full build Dec 15");
      await page.answer("open_waitlist", {
        problem: { kind: "unexpected", message: "I couldn't open the waitlist page.", details: "" },
      });
      await clean(page, "waitlist problem");

      await page.click("Plan another app");
      await clean(page, "new interview starting");
      await page.answer("start_new_interview", { problem: { kind: "full", message: FULL, details: "" } });
      await clean(page, "full screen");
    });
  });
}

const PNG =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const SEND_FAILED = { problem: { kind: "http", message: "I couldn't send that.", details: "sending: status 500" } };

// Clicks the radio button or checkbox whose label reads the text, in the topmost dialog.
const choose = async (page, text) => {
  const found = await page.run(
    `const modal = [...document.querySelectorAll("[aria-modal=true]")].pop() ?? document;
     const label = [...modal.querySelectorAll("label")].find((l) => l.textContent.trim() === arguments[0]);
     if (!label) return false; label.querySelector("input").click(); return true;`,
    text,
  );
  assert.ok(found, `no choice reads ${text}`);
  await page.frames();
};

for (const mode of ["light", "dark"]) {
  describe(`axe on the dialogs, ${mode}`, () => {
    let page;
    before(async () => {
      page = await openPage({ dark: mode === "dark" });
    });
    after(() => page?.close());

    it("finds nothing in the settings and feedback dialogs, the report prompt and the toast", async () => {
      await page.click("Settings");
      await clean(page, "settings");
      await choose(page, "Always allow");
      await page.answer("set_report_setting", SEND_FAILED);
      await clean(page, "settings with a problem");
      await choose(page, "Ask each time");
      await page.answer("set_report_setting", { ok: null });
      await page.click("Done");

      await page.click("Feedback");
      await clean(page, "feedback");
      await choose(page, "Something broke");
      await page.run(
        `const box = document.querySelector("#feedback-text");
         box.value = "The Send button hid behind the summary.";
         box.dispatchEvent(new Event("input", { bubbles: true }));`,
      );
      await choose(page, "Include a picture of this window");
      await page.answer("take_picture", { ok: PNG });
      await clean(page, "feedback with its picture");
      await page.click("Send");
      await page.answer("send_feedback", SEND_FAILED);
      // Under "ask" the failed send is offered as a report, over the dialog.
      await clean(page, "report prompt over the feedback dialog");
      await choose(page, "Include a picture of this window");
      await page.answer("take_picture", { ok: PNG });
      await clean(page, "report prompt with its picture");
      await page.click("Send this time");
      await page.answer("send_report", { ok: null });
      await clean(page, "feedback with a problem, and the toast");
      await page.click("Send");
      await page.answer("send_feedback", { ok: null });
      await clean(page, "feedback sent");
      await page.click("Close");
      await clean(page, "after the dialogs");
    });
  });
}

// Real key presses through the X server: the panes that scroll take the focus and the keys.
describe("scrolling from the keyboard", () => {
  let page;
  before(async () => {
    page = await openPage();
  });
  after(() => page?.close());

  const keys = (...names) => execFileSync("xdotool", ["key", "--delay", "30", ...names]);
  const pane = (selector) =>
    page.run(
      `const p = document.querySelector(arguments[0]);
       return { top: p.scrollTop, bottom: p.scrollHeight - p.clientHeight, focused: document.activeElement === p };`,
      selector,
    );
  // Fails saying what the pane last was, or why the page did not say.
  const settles = async (selector, test, what) => {
    let last = { error: "the page did not answer within 10 s" };
    const measured = async () => {
      last = await pane(selector).catch((error) => ({ error: String(error) }));
      return !last.error && test(last);
    };
    await page.driver.wait(measured, 10000).catch(() => {});
    assert.ok(!last.error && test(last), `${what}: ${JSON.stringify(last)}`);
  };

  it("moves the log and the summary with Home, End and Page Up, reached by Tab, which goes round", async () => {
    await page.type("Ada");
    await page.answer("set_name", { ok: "Ada" });
    await page.answer("start_interview", turn(LONG_REPLY));
    await page.type("A recipe box for my family.");
    await page.answer("send_answer", turn(LONG_REPLY, "interviewing", WHOLE_SUMMARY, [...IDEAS, ...IDEAS, ...IDEAS]));
    assert.equal(await page.run("return document.activeElement.className"), "composer-input");
    // A font still loading would resize the log later and pin it again while the keys are tried.
    await page.driver.wait(() => page.run("return document.fonts.status === 'loaded'"), 10000);
    await page.frames();

    // The long reply is shown from its top, so "Jump to latest" stands between.
    keys("shift+Tab");
    await settles(".jump-to-latest", (p) => p.focused, "Shift+Tab from the composer reaches Jump to latest");
    keys("shift+Tab");
    await settles(".chat-scroll", (p) => p.focused, "and then the log");
    keys("Home");
    await settles(".chat-scroll", (p) => p.top === 0, "Home");
    keys("End");
    await settles(".chat-scroll", (p) => p.bottom > 0 && Math.abs(p.top - p.bottom) <= 1, "End");
    keys("Prior");
    await settles(".chat-scroll", (p) => p.top < p.bottom - 100, "Page Up");
    // Page Up scrolls smoothly: End only once the log is at rest, or the animation undoes it.
    await page.driver.wait(async () => {
      const before = (await pane(".chat-scroll")).top;
      await page.frames();
      return before === (await pane(".chat-scroll")).top;
    }, 10000);
    keys("End");
    await settles(".chat-scroll", (p) => Math.abs(p.top - p.bottom) <= 1, "End again");

    // Tab goes on past the composer and Send (disabled while the box is empty) to the summary.
    keys("Tab", "Tab");
    await settles(".summary", (p) => p.focused && p.bottom > 0, "Tab reaches the overflowing summary");
    keys("End");
    await settles(".summary", (p) => Math.abs(p.top - p.bottom) <= 1, "End in the summary");
    keys("Home");
    await settles(".summary", (p) => p.top === 0, "Home in the summary");

    // The summary is the last stop: Tab comes round to the first rather than leaving the page.
    keys("Tab");
    await page.driver.wait(() => page.run("return document.activeElement.textContent === 'Settings'"), 10000);
    keys("shift+Tab");
    await settles(".summary", (p) => p.focused, "Shift+Tab from the first stop goes to the last");
  });
});
