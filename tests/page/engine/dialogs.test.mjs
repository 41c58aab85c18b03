// The dialogs and the report layer in WebKit: the startup reads with a crash kept from the last
// run, the page's own errors, the picture flow as the window paints it, and screenshots of each
// dialog in both appearances.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { STARTUP, decodePng, openPage } from "./harness.mjs";

const TIME = "2026-12-18T22:04:05.123Z";

// Chooses the radio button or checkbox of the label that reads `text`.
async function tick(page, text) {
  const done = await page.run(
    "const l = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === arguments[0]);" +
      "if (!l) return false; l.querySelector('input').click(); return true;",
    text,
  );
  if (!done) throw new Error(`no label reads ${text}`);
  await page.frames();
}

// Effects run after the paint, so the focus moves a moment after a dialog is drawn.
const focusReaches = (page, test, what) =>
  page.driver.wait(() => page.run(`const a = document.activeElement; return ${test};`), 5000, `the focus is not on ${what}`);

const shown = (page, selector) => page.run("return document.querySelector(arguments[0]) !== null", selector);

for (const mode of ["light", "dark"]) {
  describe(`the dialogs in the ${mode} appearance`, () => {
    let page;
    before(async () => {
      page = await openPage({
        dark: mode === "dark",
        auto: { report_setting: { ok: "ask" }, pending_crash: { ok: { timestamp: TIME } } },
      });
    });
    after(() => page?.close());

    it("offers the crash kept from the last run, with a picture of the window", async () => {
      await page.driver.wait(() => shown(page, "section[role=alertdialog]"), 5000, "no report prompt");
      const startup = (await page.run("return window.__bridge.auto")).map((c) => c.cmd);
      assert.deepEqual(startup, ["report_setting", "report_setting", "pending_crash"]);
      const reason = await page.run("return document.querySelector('section[role=alertdialog] p').textContent");
      assert.equal(reason, "Orrin Preview stopped unexpectedly the last time it was open.");
      await focusReaches(page, "a.textContent === 'Send this time'", "Send this time");
      // Drawn with its fonts and the focus where it now is.
      await page.fontsSettled();
      await page.frames();
      await page.screenshot(`dialog-prompt-${mode}`);

      await tick(page, "Include a picture of this window");
      await page.waitForCall("take_picture");
      await page.answer("take_picture", { ok: "data:image/png;base64," + (await page.capture()).toString("base64") });
      await page.screenshot(`dialog-prompt-picture-${mode}`);
      await page.click("Send this time");
      await page.answer("send_report", { ok: null });
      const sent = (await page.calls()).filter((c) => c.cmd === "send_report");
      assert.deepEqual(sent.map((c) => c.args), [{ event: "crash", code: "panic", picture: true, crashTime: TIME }]);
      assert.equal(await shown(page, "section[role=alertdialog]"), false);
      assert.equal(await page.run("return document.querySelector('p.toast[role=status]').textContent"), "Report sent");
      await page.screenshot(`toast-${mode}`);
    });

    it("draws the settings dialog", async () => {
      await page.click("Settings");
      await focusReaches(page, "a.value === 'ask' && a.checked", "the chosen setting");
      await page.screenshot(`dialog-settings-${mode}`);
      await page.click("Done");
      await focusReaches(page, "a.textContent === 'Settings'", "Settings");
    });

    it("draws the feedback dialog, steps aside for the picture, and comes back with it", async () => {
      // Nothing focused, so the picture before the dialog and the one without it compare.
      await page.run("document.activeElement.blur()");
      await page.frames();
      const before = decodePng(await page.capture());
      await page.click("Feedback");
      await tick(page, "Something broke");
      await page.run(
        `const box = document.getElementById("feedback-text");
         box.value = arguments[0];
         box.dispatchEvent(new Event("input", { bubbles: true }));`,
        "The dots under a long reply stop moving.",
      );
      await page.frames();
      await page.screenshot(`dialog-feedback-${mode}`);
      const open = decodePng(await page.capture());

      await tick(page, "Include a picture of this window");
      await page.waitForCall("take_picture");
      assert.equal(await shown(page, ".intro-backdrop"), false);
      // What the window shows while the picture is taken: the screen without the dialog.
      const taking = decodePng(await page.capture());
      const centre = [Math.floor(before.width / 2), Math.floor(before.height / 2)];
      const differ = (a, b) => a.at(...centre).some((v, i) => Math.abs(v - b.at(...centre)[i]) > 8);
      assert.ok(differ(open, before), "the dialog's backdrop tints the window");
      assert.ok(!differ(taking, before), `while taking: ${taking.at(...centre)}, before: ${before.at(...centre)}`);

      const picture = "data:image/png;base64," + (await page.capture()).toString("base64");
      await page.answer("take_picture", { ok: picture });
      assert.equal(await shown(page, ".intro-backdrop section[role=dialog]"), true);
      assert.equal(await page.run("return document.querySelector('.feedback-picture img').src"), picture);
      await focusReaches(page, "a.type === 'checkbox'", "the picture's checkbox");
      const img = await page.run(
        "const i = document.querySelector('.feedback-picture img'); return [i.naturalWidth, i.getBoundingClientRect().width, i.closest('.card').clientWidth];",
      );
      assert.ok(img[0] > 0, "the preview decoded");
      await page.screenshot(`dialog-feedback-picture-${mode}`);
      const card = await page.run(
        "const c = document.querySelector('.feedback-card').getBoundingClientRect(); return [c.top, c.bottom, innerHeight];",
      );
      assert.ok(card[0] >= 0 && card[1] <= card[2], `the card ${card} stays inside the window`);

      // The composer under the dialog has a Send button of its own.
      await page.run("document.querySelector('.feedback-card button[type=submit]').click()");
      await page.answer("send_feedback", { ok: null });
      const sent = (await page.calls()).filter((c) => c.cmd === "send_feedback");
      assert.deepEqual(sent.at(-1).args, { kind: "broke", text: "The dots under a long reply stop moving.", picture: true });
      await page.screenshot(`dialog-feedback-thanks-${mode}`);
      await page.click("Close");
      assert.equal(await shown(page, ".intro-backdrop"), false);
    });
  });
}

describe("the page's own errors in WebKit", () => {
  let page;
  before(async () => {
    page = await openPage({ auto: { ...STARTUP, report_setting: { ok: "always" }, send_report: { ok: null } } });
  });
  after(() => page?.close());

  it("an uncaught error and an unhandled rejection are sent under always", async () => {
    await page.run("setTimeout(() => { throw new TypeError('thrown on purpose'); })");
    await page.run("Promise.reject(new RangeError('rejected on purpose')); Promise.reject(42);");
    await page.driver.wait(
      () => page.run("return window.__bridge.auto.filter((c) => c.cmd === 'send_report').length === 3"),
      5000,
      "three reports",
    );
    const sent = (await page.run("return window.__bridge.auto"))
      .filter((c) => c.cmd === "send_report")
      .map((c) => c.args.code)
      .sort();
    assert.deepEqual(sent, ["RangeError", "TypeError", "UnhandledRejection"]);
    assert.equal(await page.run("return document.querySelector('p.toast').textContent"), "Report sent");
  });
});
