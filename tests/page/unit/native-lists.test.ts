// The page's own copies of the native side's lists, compared with what the native build wrote.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { bridge, COMMANDS } from "@page/bridge";
import { GENERAL_MESSAGE } from "@page/problem";
import { PROBLEM_KINDS } from "@page/types";

interface NativeLists {
  commands: string[];
  problemKinds: string[];
  generalMessage: string;
}

// Written by the build (the native_lists program); ctest passes its path.
function nativeLists(): NativeLists {
  const path = process.env.NATIVE_LISTS;
  if (!path) throw new Error("NATIVE_LISTS is not set: run this test through ctest");
  return JSON.parse(readFileSync(path, "utf8")) as NativeLists;
}

describe("the native side's lists", () => {
  const native = nativeLists();

  it("has the page's command names, in the same order", () => {
    expect([...COMMANDS]).toEqual(native.commands);
  });

  it("has the page's problem kinds", () => {
    expect([...PROBLEM_KINDS]).toEqual(native.problemKinds);
  });

  it("has the page's general message", () => {
    expect(GENERAL_MESSAGE).toBe(native.generalMessage);
  });

  it("is what the bridge calls, one method for each command", async () => {
    const called: string[] = [];
    window.webkit = {
      messageHandlers: {
        orrin: {
          postMessage: async (message) => {
            called.push(message.cmd);
            return { ok: null };
          },
        },
      },
    };
    const args: unknown[] = ["looks", "text", false, null];
    for (const method of Object.values(bridge)) {
      await (method as (...a: unknown[]) => Promise<unknown>)(...args);
    }
    delete window.webkit;
    expect(called).toEqual(native.commands);
  });
});
