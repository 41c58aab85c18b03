// Scroll pinning of the conversation, measured in WebKit's own layout.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openPage, turn } from "./harness.mjs";

const GEOMETRY = `
  const scroller = document.querySelector(".chat-scroll");
  const view = scroller.getBoundingClientRect();
  const last = [...document.querySelectorAll(".chat-log li")].at(-1).getBoundingClientRect();
  const skip = [...document.querySelectorAll(".bubble-actions button")][0]?.getBoundingClientRect();
  return {
    scrollTop: scroller.scrollTop,
    fromBottom: scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight,
    visible: scroller.clientHeight,
    viewTop: view.top,
    viewBottom: view.bottom,
    lastTop: last.top,
    lastHeight: last.height,
    skipBottom: skip?.bottom,
    jump: document.querySelector(".jump-to-latest") !== null,
  };
`;

describe("the greeting's Skip button", () => {
  let page;
  before(async () => {
    // A window so short that the greeting with its button is taller than the log's view.
    page = await openPage({ width: 900, height: 330 });
  });
  after(() => page?.close());

  it("is brought into view with 12 pixels to spare", async () => {
    await page.frames();
    const g = await page.run(GEOMETRY);
    assert.ok(g.lastHeight > g.visible, `the greeting (${g.lastHeight}px) must be taller than the view (${g.visible}px)`);
    assert.ok(Math.abs(g.viewBottom - 12 - g.skipBottom) <= 1, `Skip ends at ${g.skipBottom}, the view at ${g.viewBottom}`);
  });
});

describe("following the log", () => {
  let page;
  const geometry = () => page.run(GEOMETRY);
  const scrollToFromBottom = async (pixels) => {
    await page.run(
      "const s = document.querySelector('.chat-scroll'); s.scrollTop = s.scrollHeight - s.clientHeight - arguments[0];",
      pixels,
    );
    await page.frames();
  };
  const exchange = async (answer, reply) => {
    await page.type(answer);
    await page.answer("send_answer", turn(reply));
  };

  before(async () => {
    page = await openPage();
    await page.type("Ada");
    await page.answer("set_name", { ok: "Ada" });
    await page.answer("start_interview", turn("Hi Ada. What would you like to build?"));
    for (let i = 1; i <= 6; i++) await exchange(`Answer ${i}`, `Thanks. Question ${i + 1}?`);
  });
  after(() => page?.close());

  it("sits at the bottom after short replies", async () => {
    const g = await geometry();
    assert.ok(g.scrollTop > 0, "the log must overflow its view for this test");
    assert.ok(g.fromBottom <= 1, `${g.fromBottom}px from the bottom`);
    assert.equal(g.jump, false);
  });

  it("follows a new reply from within 80 pixels of the bottom", async () => {
    await scrollToFromBottom(70);
    assert.equal((await geometry()).jump, false);
    await exchange("Near the bottom", "Following?");
    const g = await geometry();
    assert.ok(g.fromBottom <= 1, `${g.fromBottom}px from the bottom`);
    assert.equal(g.jump, false);
  });

  it("stays put further up, shows Jump to latest, and follows again once back near the bottom", async () => {
    await scrollToFromBottom(200);
    const before = await geometry();
    assert.equal(before.jump, true);
    await exchange("Scrolled up", "Still there?");
    const during = await geometry();
    assert.equal(during.scrollTop, before.scrollTop);
    assert.equal(during.jump, true);

    await scrollToFromBottom(40);
    assert.equal((await geometry()).jump, false);
    await exchange("Back down", "Welcome back.");
    const back = await geometry();
    assert.ok(back.fromBottom <= 1, `${back.fromBottom}px from the bottom`);
  });

  it("Jump to latest goes to the end and hides itself", async () => {
    await scrollToFromBottom(300);
    await page.click("Jump to latest");
    const g = await geometry();
    assert.ok(g.fromBottom <= 1, `${g.fromBottom}px from the bottom`);
    assert.equal(g.jump, false);
  });

  it("lands a reply taller than the view with its first line at the top", async () => {
    const long = Array.from({ length: 60 }, (_, i) => `Line ${i + 1} of a long read-back.`).join("\n");
    await exchange("Tell me everything", long);
    const g = await geometry();
    assert.ok(g.lastHeight > g.visible, "the reply must be taller than the view");
    assert.ok(Math.abs(g.lastTop - g.viewTop) <= 1, `reply top ${g.lastTop}, view top ${g.viewTop}`);
  });
});
