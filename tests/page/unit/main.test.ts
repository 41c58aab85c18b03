import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(() => {
  document.body.innerHTML = "";
  vi.resetModules();
});

describe("the page script", () => {
  it("stops with a clear error and shows nothing when the root element is missing", async () => {
    document.body.innerHTML = "<div id='elsewhere'></div>";
    await expect(import("@page/main")).rejects.toThrow("preview.html has no element with the id root");
    expect(document.body.innerHTML).toBe("<div id=\"elsewhere\"></div>");
  });

  it("renders the app into the root element with the greeting", async () => {
    document.body.innerHTML = "<div id='root'></div>";
    await import("@page/main");
    const root = document.getElementById("root")!;
    expect(root.querySelector(".app > .topbar .brand")?.textContent).toBe("Orrin Preview");
    expect(root.querySelector(".chat-log .bubble-text")?.textContent).toBe(
      "Hello! Before we start, what should I call you?",
    );
  });
});
