// The look in WebKit: tokens in both appearances, the fonts a text needs, and screenshots
// of each screen kept as artefacts.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { FULL, WHOLE_SUMMARY, openPage, turn } from "./harness.mjs";

const STYLES = `
  const root = getComputedStyle(document.documentElement);
  const token = (name) => root.getPropertyValue(name).trim();
  const style = (selector, pseudo) => getComputedStyle(document.querySelector(selector), pseudo ?? null);
  return {
    bg: token("--bg"),
    ink: token("--ink"),
    panel: token("--panel"),
    action: token("--action"),
    focus: token("--focus"),
    space19: token("--space-19"),
    htmlBackground: root.backgroundColor,
    htmlColor: root.color,
    htmlFont: root.fontFamily,
    htmlSize: root.fontSize,
    dusk: style(".app", "::before").backgroundImage,
    duskHeight: style(".app", "::before").height,
    brandFont: style(".brand").fontFamily,
    brandSize: style(".brand").fontSize,
    strip: style(".status-strip").backgroundColor,
    card: style(".summary-card").backgroundColor,
    send: style(".composer button.button-primary").backgroundColor,
    sendInk: style(".composer button.button-primary").color,
    summaryWidth: document.querySelector(".summary").getBoundingClientRect().width,
  };
`;

const APPEARANCES = {
  light: {
    bg: "#f7f2eb",
    ink: "#1e2a47",
    panel: "#fff",
    focus: "#3b67a8",
    htmlBackground: "rgb(247, 242, 235)",
    htmlColor: "rgb(30, 42, 71)",
    dusk: "none",
    strip: "rgb(247, 242, 235)",
    card: "rgb(255, 255, 255)",
  },
  dark: {
    bg: "#151c30",
    ink: "#f7f2eb",
    panel: "#1e2a47",
    focus: "#7fa6e0",
    htmlBackground: "rgb(21, 28, 48)",
    htmlColor: "rgb(247, 242, 235)",
    dusk: "linear-gradient(90deg, rgb(30, 42, 71), rgb(91, 79, 117), rgb(232, 118, 61))",
    strip: "rgb(21, 28, 48)",
    card: "rgb(30, 42, 71)",
  },
};

for (const [mode, expected] of Object.entries(APPEARANCES)) {
  describe(`the ${mode} appearance`, () => {
    let page;
    before(async () => {
      page = await openPage({ dark: mode === "dark" });
    });
    after(() => page?.close());

    it("takes its colour tokens; the rest stays the same", async () => {
      // Let colour transitions of the first layout run out before reading colours.
      await page.driver.wait(
        () => page.run("return document.getAnimations().filter((a) => a instanceof CSSTransition).length === 0"),
        3000,
      );
      const s = await page.run(STYLES);
      for (const key of Object.keys(expected)) assert.equal(s[key], expected[key], key);
      assert.equal(s.action, "#e8763d");
      assert.equal(s.send, "rgb(232, 118, 61)");
      assert.equal(s.sendInk, "rgb(30, 42, 71)");
      assert.equal(s.space19, "32px");
      assert.equal(s.htmlSize, "16px");
      assert.equal(s.duskHeight, "4px");
      assert.match(s.htmlFont, /^"Inter Variable", -apple-system, BlinkMacSystemFont, "Helvetica Neue", sans-serif$/);
      assert.match(s.brandFont, /^"Bricolage Grotesque Variable"/);
      assert.equal(s.brandSize, "22px");
      assert.equal(s.summaryWidth, 400);
    });

    it("grows the composer with its text, up to 180 pixels, and shrinks it again", async () => {
      const heightWith = (text) =>
        page.run(
          `const box = document.querySelector(".composer-input");
           box.value = arguments[0];
           box.dispatchEvent(new Event("input", { bubbles: true }));
           return new Promise((done) => requestAnimationFrame(() => done(box.getBoundingClientRect().height)));`,
          text,
        );
      const short = await heightWith("one line");
      const three = await heightWith("one\ntwo\nthree\nfour");
      const tall = await heightWith(Array.from({ length: 20 }, (_, i) => `line ${i}`).join("\n"));
      const again = await heightWith("");
      assert.ok(short >= 52 && short < three, `${short} then ${three}`);
      assert.equal(tall, 180);
      assert.equal(again, short);
    });

    it("fits the composer to its text after every key, typed, pasted or deleted", async () => {
      // Each step is an edit as the keyboard makes it; after its frame the box's height must be
      // what measuring the box itself from scratch gives.
      const misfits = await page.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const box = document.querySelector(".composer-input");
         box.focus();
         const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         const fresh = () => {
           const kept = box.style.height;
           box.style.height = "auto";
           box.style.height = (box.scrollHeight + box.offsetHeight - box.clientHeight) + "px";
           const height = box.getBoundingClientRect().height;
           box.style.height = kept;
           return height;
         };
         const steps = [];
         for (const key of "a few words that wrap onto more lines\\nand a new line\\n\\n") steps.push(["insertText", key]);
         steps.push(["insertText", "pasted ".repeat(60)]);
         for (let i = 0; i < 30; i++) steps.push(["delete"]);
         steps.push(["selectAll"], ["delete"], ["insertText", "x"], ["delete"]);
         const misfits = [];
         for (const [command, value] of steps) {
           document.execCommand(command, false, value);
           await frame();
           const height = box.getBoundingClientRect().height;
           const expected = fresh();
           if (height !== expected) misfits.push(command + " " + box.value.length + ": " + height + " not " + expected);
         }
         done(misfits);`,
      );
      assert.deepEqual(misfits, []);
    });

    it("draws each screen", async () => {
      await page.type("Ada");
      await page.answer("set_name", { ok: "Ada" });
      await page.answer("start_interview", turn("Hi Ada! What's the app you have in mind?"));
      await page.type("A recipe box for my family,\nso we stop losing Grandma's cards.");
      await page.answer(
        "send_answer",
        turn(
          "A shared family recipe box. Who will use it most?",
          "interviewing",
          { title: "Family Recipe Box", idea: "A shared recipe box for the family" },
          ["Photos of the original cards", "A shopping list from a recipe"],
        ),
      );
      await page.type("Mostly my mum and my two sisters.");
      await page.answer(
        "send_answer",
        turn(
          "Got it. Why do you want it now?",
          "interviewing",
          {
            title: "Family Recipe Box",
            idea: "A shared recipe box for the family",
            audience: "Mum and two sisters",
          },
          ["Photos of the original cards", "A shopping list from a recipe"],
        ),
      );
      await page.type("Before the cards fade.");
      await page.run("document.querySelector('.composer-input').focus()");
      await page.frames();
      await page.screenshot(`workspace-${mode}`);

      const summary = WHOLE_SUMMARY;
      await page.answer(
        "send_answer",
        turn("Here's what I have. A shared recipe box for your mum and sisters, warm and simple, on phones. Is that right?", "review", summary),
      );
      await page.screenshot(`readback-${mode}`);

      await page.click("That's right");
      await page.answer("send_answer", turn("Great, I'll write up the plan now.", "complete", summary));
      await page.answer("write_plan", {
        ok: {
          approach:
            "Start with a shared list of recipes that the family can add to from their phones, then add photos of the cards.",
          nextSteps: ["Type in ten favourite recipes", "Share the box with your sisters", "Add a photo to each card"],
        },
      });
      await page.click("Save plan");
      await page.answer("save_file", { ok: "/home/ada/Documents/Family Recipe Box plan.md" });
      await page.screenshot(`plan-${mode}`);
      await page.run("const c = document.querySelector('main.centre'); c.scrollTop = c.scrollHeight;");
      await page.frames();
      await page.screenshot(`plan-saved-${mode}`);

      await page.click("Plan another app");
      await page.answer("start_new_interview", {
        problem: { kind: "full", message: FULL, details: "" },
      });
      await page.screenshot(`full-${mode}`);

      const shown = await page.run("return document.querySelector('#full-heading').textContent");
      assert.equal(shown, FULL);
      const calls = (await page.calls()).map((c) => c.cmd);
      assert.deepEqual(calls, [
        "set_name",
        "start_interview",
        "send_answer",
        "send_answer",
        "send_answer",
        "send_answer",
        "write_plan",
        "save_file",
        "start_new_interview",
      ]);
    });
  });
}

describe("fonts", () => {
  let page;
  before(async () => {
    page = await openPage();
  });
  after(() => page?.close());

  const fetched = async () =>
    (await page.run("return performance.getEntriesByType('resource').map((e) => e.name)"))
      .filter((name) => name.endsWith(".woff2"))
      .map((name) => name.replace(/^.*\/assets\//, "").replace(/-wght-normal-.*$/, ""))
      .sort();
  // Faces load in the background: wait for the expected set, then check nothing else came.
  const loaded = async (expected) => {
    const deadline = Date.now() + 5000;
    let got = await fetched();
    while (got.length < expected.length && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 100));
      got = await fetched();
    }
    await page.fontsSettled();
    return fetched();
  };
  const expectFaces = async (expected) => assert.deepEqual(await loaded(expected), expected);

  it("loads only the faces that the text on screen needs", async () => {
    await expectFaces(["bricolage-grotesque-latin", "inter-latin"]);

    await page.type("Ада");
    await page.answer("set_name", { ok: "Ада" });
    await page.answer("start_interview", turn("Привет, Ада! Что ты хочешь построить?"));
    await expectFaces(["bricolage-grotesque-latin", "inter-cyrillic", "inter-latin"]);

    await page.type("Something");
    await page.answer("send_answer", {
      problem: { kind: "unexpected", message: "Something unexpected came back.", details: "reading the turn: bad json" },
    });
    // The details text is Latin: of JetBrains Mono only its Latin face comes.
    await expectFaces(["bricolage-grotesque-latin", "inter-cyrillic", "inter-latin", "jetbrains-mono-latin"]);
  });
});
