// Nothing the person gave is lost, and the keyboard and screen readers keep their place, in
// WebKit: a page started again draws the conversation the native side holds, the summary shows
// what a turn changed, dialogs take the page behind them out of reach, the focus never drops to
// the body, a note outlives a failed send, and the controls and the toast are drawn to be read.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { WHOLE_SUMMARY, decodePng, openPage, turn } from "./harness.mjs";

const NAME = "Ada";
const LONG = " and a little more about it, written out so the row takes several lines in the card";
// Five rows decided with long texts, so the card is taller than the panel at the smaller size.
const FIVE = Object.fromEntries(
  Object.entries(WHOLE_SUMMARY).map(([k, v]) => [k, k === "done" ? "" : k === "title" ? v : v + LONG]),
);

const now = (transcript, last, extra = {}) => ({
  ok: {
    started: true,
    name: NAME,
    transcript,
    turn: last?.ok ?? null,
    stage: last?.ok.stage ?? "interviewing",
    plan: null,
    saved: false,
    ...extra,
  },
});
const CONVERSATION = [
  { from: "orrin", text: "Hi Ada, what would you like to build?" },
  { from: "you", text: "A shared recipe box" },
  { from: "orrin", text: "Who is it for?" },
];

const texts = (page, selector) =>
  page.run("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", selector);
const active = (page) =>
  page.run("const a = document.activeElement; return a === document.body ? 'body' : a.tagName + ':' + a.textContent.trim()");
const inert = (page, selector) =>
  page.run("return document.querySelector(arguments[0])?.closest('[inert]') != null", selector);
const modal = (page) => page.run("return [...document.querySelectorAll('[aria-modal=true]')].map((d) => d.querySelector('h1').textContent)");
const restarted = (options, answer) => async () => {
  const page = await openPage({ hash: "#restarted", ...options });
  await page.answer("current_interview", answer);
  return page;
};
const key = (page, name) =>
  page.run(
    "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true, cancelable: true }))",
    name,
  );
const tick = (page, text) =>
  page.run(
    "const l = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === arguments[0]); l.querySelector('input').click();",
    text,
  ).then(() => page.frames());
const fontsIn = (page) =>
  page.driver.executeAsyncScript("const done = arguments[arguments.length - 1]; document.fonts.ready.then(() => setTimeout(done, 100));");

describe("a page started again", () => {
  let page;
  before(async () => {
    page = await restarted({ width: 860, height: 560 }, now(CONVERSATION, turn("Who is it for?", "interviewing", FIVE)))();
  });
  after(() => page?.close());

  it("draws the conversation, the name and the summary the native side holds", async () => {
    assert.deepEqual(await texts(page, ".chat-log .bubble-text"), [
      "Hello! Before we start, what should I call you?",
      NAME,
      ...CONVERSATION.map((l) => l.text),
    ]);
    assert.deepEqual(await texts(page, ".bubble-you .bubble-who"), [NAME, NAME]);
    assert.equal(await page.run("return document.querySelector('.summary-project').textContent"), WHOLE_SUMMARY.title);
    assert.equal(await page.run("return document.querySelectorAll('.summary-mark-open').length"), 1);
    // No interview call was made to bring it back.
    assert.deepEqual((await page.calls()).map((c) => c.cmd), ["current_interview"]);
    await fontsIn(page);
    await page.screenshot("restarted-page");
  });

  it("scrolls the summary to the row a turn changed, leaving the focus in the composer", async () => {
    const visible = () =>
      page.run(`const panel = document.querySelector('.summary').getBoundingClientRect();
        const row = document.querySelector('[data-topic=done]').getBoundingClientRect();
        return row.top >= panel.top - 1 && row.bottom <= panel.bottom + 1;`);
    assert.equal(await visible(), false, "the last row should start below the panel's edge");
    await page.type("Every card typed in");
    await page.answer("send_answer", turn("Anything else?", "interviewing", { ...FIVE, done: WHOLE_SUMMARY.done }));
    await page.driver.wait(visible, 5000, "the changed row did not come into view");
    assert.equal(await page.run("return document.activeElement.className"), "composer-input");
    await page.frames();
    await page.screenshot("summary-follows-change");

    await page.type("nothing else");
    await page.answer("send_answer", turn("Here is what I have.", "review", WHOLE_SUMMARY));
    await page.driver.wait(() => page.run("return document.querySelector('.summary').scrollTop === 0"), 5000, "the read-back did not show the top");
  });
});

describe("a page started again before any turn came", () => {
  it("starts the interview again; before a start it stays at the greeting", async () => {
    const page = await restarted({}, now([], null))();
    try {
      await page.waitForCall("start_interview");
      await page.answer("start_interview", turn("Hi Ada!"));
      assert.deepEqual(await texts(page, ".chat-log .bubble-text"), [
        "Hello! Before we start, what should I call you?",
        NAME,
        "Hi Ada!",
      ]);
    } finally {
      await page.close();
    }
    const fresh = await restarted({}, { ok: { started: false, name: null, transcript: [], turn: null, stage: "interviewing", plan: null, saved: false } })();
    try {
      assert.deepEqual(await texts(fresh, ".chat-log .bubble-text"), ["Hello! Before we start, what should I call you?"]);
      assert.deepEqual((await fresh.calls()).map((c) => c.cmd), ["current_interview"]);
    } finally {
      await fresh.close();
    }
  });
});

for (const mode of ["light", "dark"]) {
  describe(`"Plan another app" with the plan unsaved, ${mode}`, () => {
    let page;
    before(async () => {
      page = await restarted({ dark: mode === "dark" }, now(CONVERSATION, turn("Here's your plan.", "complete", WHOLE_SUMMARY)))();
      await page.answer("write_plan", { ok: { approach: "Small and warm.", nextSteps: ["Type the cards"] } });
    });
    after(() => page?.close());

    it("asks in an alert dialog with the page behind it out of reach, and keeps the plan", async () => {
      await page.click("Plan another app");
      const dialog = await page.run(`const d = document.querySelector('[role=alertdialog]');
        return d && [d.querySelector('h1').textContent, d.querySelector('p').textContent,
                     [...d.querySelectorAll('button')].map((b) => b.textContent)];`);
      assert.deepEqual(dialog, [
        "Start a new plan?",
        "This plan isn't saved yet. Starting a new one clears it.",
        ["Keep this plan", "Start a new plan"],
      ]);
      await page.driver.wait(async () => (await active(page)) === "BUTTON:Keep this plan", 5000, "Keep this plan has no focus");
      for (const behind of [".topbar", ".status-strip", ".plan-card"]) assert.equal(await inert(page, behind), true, behind);
      await fontsIn(page);
      await page.screenshot(`start-over-dialog-${mode}`);
      await page.click("Keep this plan");
      assert.deepEqual(await modal(page), []);
      for (const behind of [".topbar", ".plan-card"]) assert.equal(await inert(page, behind), false, behind);
      assert.equal((await page.calls()).some((c) => c.cmd === "start_new_interview"), false);
    });

    it("starts at once once a document was saved", async () => {
      await page.click("Save plan");
      await page.answer("save_file", { ok: "/home/ada/Documents/plan.md" });
      await page.click("Plan another app");
      assert.deepEqual(await modal(page), []);
      await page.waitForCall("start_new_interview");
    });
  });
}

describe("the feedback dialog while its note is sent", () => {
  let page;
  before(async () => {
    page = await restarted({}, now(CONVERSATION, turn("Who is it for?")))();
    await page.click("Feedback");
  });
  after(() => page?.close());

  it("takes the page out of reach, holds the focus at its heading, and keeps the note through a failure", async () => {
    for (const behind of [".topbar", ".status-strip", ".workspace", ".summary"]) assert.equal(await inert(page, behind), true, behind);
    await tick(page, "Something broke");
    await page.run(`const box = document.getElementById('feedback-text'); box.value = 'The send button hid';
      box.dispatchEvent(new Event('input', { bubbles: true }));`);
    await page.frames();
    await page.run("document.querySelector('.feedback-card button[type=submit]').focus()");
    await page.click("Send");
    await page.waitForCall("send_feedback");
    assert.equal(await active(page), "H1:Send feedback");
    assert.equal(await page.run("return [...document.querySelectorAll('.feedback-card button')].find((b) => b.textContent === 'Cancel').disabled"), true);
    await key(page, "Escape");
    await page.frames();
    assert.deepEqual(await modal(page), ["Send feedback"]);

    // Under "ask" the failure is offered as a report, over the dialog, which is then out of reach.
    await page.answer("send_feedback", { problem: { kind: "tooSlow", message: "I couldn't reach the people who build Orrin.", details: "" } });
    assert.deepEqual(await modal(page), ["Send feedback", "Something went wrong"]);
    assert.equal(await inert(page, ".feedback-card"), true);
    await page.click("Don't send");
    assert.deepEqual(await modal(page), ["Send feedback"]);
    assert.equal(await page.run("return document.getElementById('feedback-text').value"), "The send button hid");
    assert.equal(await active(page), "BUTTON:Send");
    assert.equal(await inert(page, ".feedback-card"), false);
    // The prompt took no picture, so it dropped none.
    assert.equal((await page.calls()).some((c) => c.cmd === "drop_picture"), false);
  });

  it("drops its held picture on Escape, as Cancel does", async () => {
    await tick(page, "Include a picture of this window");
    await page.answer("take_picture", { ok: "data:image/png;base64," + (await page.capture()).toString("base64") });
    await page.driver.wait(() => page.run("return document.querySelector('.feedback-picture img') !== null"), 5000, "no picture");
    await key(page, "Escape");
    await page.frames();
    assert.deepEqual(await modal(page), []);
    await page.waitForCall("drop_picture");
    for (const behind of [".topbar", ".workspace"]) assert.equal(await inert(page, behind), false, behind);
  });
});

for (const mode of ["light", "dark"]) {
  describe(`the radio buttons and checkbox, ${mode}`, () => {
    let page;
    before(async () => {
      page = await openPage({ dark: mode === "dark" });
      await page.click("Feedback");
      await tick(page, "Something broke");
      await tick(page, "Include a picture of this window");
      await page.answer("take_picture", { ok: "data:image/png;base64," + (await page.capture()).toString("base64") });
    });
    after(() => page?.close());

    it("draws ticked and unticked plainly different", async () => {
      await fontsIn(page);
      await page.frames();
      const png = decodePng(await page.capture());
      await page.screenshot(`feedback-controls-${mode}`);
      const centres = await page.run(`return [...document.querySelectorAll('.feedback-choice input')].map((i) => {
        const r = i.getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2), i.checked, i.type];
      })`);
      const colour = ([x, y]) => png.at(x, y);
      const far = (a, b) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]);
      const radios = centres.filter((c) => c[3] === "radio");
      const ticked = radios.filter((c) => c[2]).map(colour);
      const unticked = radios.filter((c) => !c[2]).map(colour);
      assert.equal(ticked.length, 1);
      for (const u of unticked) assert.ok(far(ticked[0], u) > 300, `ticked ${ticked[0]} and unticked ${u} look alike`);
      // The unticked ones look like each other, the card behind them (hollow).
      assert.ok(far(unticked[0], unticked[1]) < 30);
      // The ticked checkbox is filled just inside its corner; an unticked one would show the card.
      const box = centres.find((c) => c[3] === "checkbox");
      const inside = colour([box[0] - 5, box[1] + 5]);
      const card = colour([box[0] - 30, box[1]]);
      assert.ok(far(inside, card) > 300, `the ticked box ${inside} looks like the card ${card}`);
    });
  });
}

for (const [width, height] of [[1180, 760], [860, 560]]) {
  describe(`the toast at ${width} × ${height}`, () => {
    it("covers no text and no control", async () => {
      const page = await restarted(
        { width, height, auto: { report_setting: { ok: "always" }, pending_crash: { ok: null }, send_report: { ok: null } } },
        now(CONVERSATION, turn("Who is it for?", "interviewing", FIVE)),
      )();
      try {
        await page.type("Mum");
        await page.answer("send_answer", { problem: { kind: "tooSlow", message: "I took too long.", details: "" } });
        await page.driver.wait(() => page.run("return document.querySelector('.toast').textContent === 'Report sent'"), 5000, "no toast");
        await page.run("document.querySelector('.summary').scrollTop = 1e6");
        await page.frames();
        const covered = await page.run(`
          const toast = document.querySelector('.toast').getBoundingClientRect();
          // Text scrolled out of its pane is clipped away, not covered.
          const shows = (r, el) => { const pane = el.closest('.summary, .chat-scroll'); if (!pane) return true;
            const p = pane.getBoundingClientRect(); return r.bottom > p.top && r.top < p.bottom; };
          const meets = (r) => r.width > 0 && r.height > 0 && r.left < toast.right && r.right > toast.left && r.top < toast.bottom && r.bottom > toast.top;
          const hits = [];
          const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
          for (let n = walker.nextNode(); n; n = walker.nextNode()) {
            if (n.textContent.trim() === '' || n.parentElement.closest('.toast')) continue;
            const range = document.createRange(); range.selectNodeContents(n);
            if ([...range.getClientRects()].some((r) => meets(r) && shows(r, n.parentElement))) hits.push(n.textContent.trim());
          }
          for (const c of document.querySelectorAll('button, input, textarea')) if (meets(c.getBoundingClientRect()) && shows(c.getBoundingClientRect(), c)) hits.push(c.tagName);
          return hits;`);
        assert.deepEqual(covered, []);
        await page.screenshot(`toast-${width}x${height}`);
      } finally {
        await page.close();
      }
    });
  });
}
