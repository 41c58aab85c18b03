// Layout faults found in review, measured in WebKit: the summary panel stays inside the window
// with all six topics filled, a title of one long word wraps on the plan card, and every subset
// of JetBrains Mono is declared and loads.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openPage, turn } from "./harness.mjs";

const SUMMARY = {
  title: "Family Recipe Box",
  idea: "A shared recipe box where the family types in Grandma's handwritten cards, adds photos of the originals and keeps them in one place that everyone can reach from their phone.",
  audience: "Mum, my two sisters and their children; later the cousins abroad, who cook from the same cards but in other kitchens and other languages.",
  why: "The cards are fading and some are already lost; nobody wants to be the one who keeps the only copy, and we keep asking each other for the same recipes.",
  feel: "Warm and simple, like the tin the cards live in: large type, no clutter, nothing that needs a manual or an account to start.",
  platform: "Phones first, iPhone and Android, working offline in a kitchen with poor signal; a tablet on the counter would be nice.",
  done: "Every card typed in, each with its photo, shared with the whole family, and my mum can find a recipe by herself in under a minute.",
};
const IDEAS = ["Photos of the original cards", "A shopping list from a recipe", "Notes in the margin, as Grandma wrote them"];

async function reviewed(page) {
  await page.click("Skip");
  await page.answer("set_name", { ok: null });
  await page.answer("start_interview", turn("Here is everything. Is the summary right?", "review", SUMMARY, IDEAS));
}

const PANEL = `
  const aside = document.querySelector("aside.summary");
  aside.scrollTop = aside.scrollHeight;
  const box = aside.getBoundingClientRect();
  const footer = document.querySelector(".summary-footer").getBoundingClientRect();
  return {
    asideBottom: box.bottom,
    footerBottom: footer.bottom,
    window: innerHeight,
    pageScrolls: document.scrollingElement.scrollHeight > innerHeight,
  };
`;

for (const [width, height] of [
  [1180, 760],
  [860, 560],
]) {
  describe(`the summary panel at ${width} × ${height}`, () => {
    let page;
    before(async () => {
      page = await openPage({ width, height });
    });
    after(() => page?.close());

    it("stays inside the window and scrolls to its last row and fine print", async () => {
      await reviewed(page);
      const p = await page.run(PANEL);
      await page.screenshot(`summary-full-${width}x${height}`);
      assert.ok(p.asideBottom <= p.window, `the panel ends at ${p.asideBottom}, the window at ${p.window}`);
      assert.ok(p.footerBottom <= p.asideBottom, `the fine print ends at ${p.footerBottom}, the panel at ${p.asideBottom}`);
      assert.equal(p.pageScrolls, false);
    });
  });
}

describe("the plan card", () => {
  let page;
  before(async () => {
    page = await openPage();
  });
  after(() => page?.close());

  it("wraps a title of one long word inside the card", async () => {
    const title = "Supercalifragilisticexpialidocious".repeat(3);
    await page.click("Skip");
    await page.answer("set_name", { ok: null });
    await page.answer("start_interview", turn("All done.", "complete", { ...SUMMARY, title }));
    const fit = await page.run(`
      const card = document.querySelector(".plan-card").getBoundingClientRect();
      const h1 = document.querySelector("#plan-heading");
      const box = h1.getBoundingClientRect();
      return { cardRight: card.right, right: box.right, scroll: h1.scrollWidth, width: h1.clientWidth };`);
    await page.screenshot("plan-long-title");
    assert.ok(fit.right <= fit.cardRight, `the heading ends at ${fit.right}, the card at ${fit.cardRight}`);
    assert.ok(fit.scroll <= fit.width, `the heading's text is ${fit.scroll} wide in ${fit.width}`);
  });
});

describe("JetBrains Mono", () => {
  let page;
  before(async () => {
    page = await openPage();
  });
  after(() => page?.close());

  it("declares its six subsets, and a detail in Cyrillic extended letters loads that face", async () => {
    const faces = await page.run(
      "return [...document.fonts].filter((f) => f.family.replace(/\"/g, '') === 'JetBrains Mono Variable').length",
    );
    assert.equal(faces, 6);
    await page.click("Skip");
    await page.answer("set_name", { ok: null });
    await page.answer("start_interview", {
      problem: { kind: "unexpected", message: "Something odd came back.", details: "reading the turn: Ѡ Ѣ Ѯ" },
    });
    await page.run("document.querySelector('details.problem-details').open = true");
    await page.fontsSettled();
    const loaded = await page.run(
      "return performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.includes('jetbrains-mono-cyrillic-ext'))",
    );
    assert.equal(loaded.length, 1, "the Cyrillic extended face was fetched");
  });
});
