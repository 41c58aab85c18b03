// Opens the built page in WebKit's MiniBrowser through WebKitWebDriver, with a scripted
// stand-in for the native bridge that the test answers call by call.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";
import { serve } from "./static-server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const pageDir = resolve(here, "../../../page");
const require = createRequire(join(pageDir, "package.json"));
const { Builder, By, until } = require("selenium-webdriver");
export { By, until };

const DRIVER = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";
const BROWSER =
  process.env.WEBKIT_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
export const DIST = resolve(process.env.PAGE_DIST_DIR ?? join(pageDir, "dist"));
export const ARTIFACTS = resolve(process.env.PAGE_ARTIFACTS_DIR ?? join(here, "../../../artifacts/page"));

const freePort = () =>
  new Promise((done, fail) => {
    const probe = createServer();
    probe.once("error", fail);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });

async function waitForDriver(url, child) {
  for (let i = 0; i < 100; i++) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    try {
      const reply = await fetch(`${url}/status`);
      if (reply.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("WebKitWebDriver did not start");
}

// Installed into the page before its own script runs: every call waits in a queue until the test
// answers it, except the commands in AUTO, answered at once and kept in a log of their own.
const FAKE_BRIDGE = `
  const calls = [];
  const pending = [];
  const auto = [];
  const answers = AUTO;
  window.__bridge = {
    calls,
    auto,
    pending: (cmd) => pending.filter((p) => p.cmd === cmd).length,
    answer(cmd, envelope) {
      const at = pending.findIndex((p) => p.cmd === cmd);
      if (at < 0) return false;
      pending.splice(at, 1)[0].resolve(envelope);
      return true;
    },
  };
  Object.defineProperty(window, "webkit", {
    configurable: true,
    value: { messageHandlers: { orrin: { postMessage(message) {
      if (message.cmd in answers) {
        auto.push(message);
        return Promise.resolve(answers[message.cmd]);
      }
      calls.push(message);
      return new Promise((resolve) => pending.push({ cmd: message.cmd, resolve }));
    } } } },
  });
`;

// What the report layer asks at startup, answered unless a test answers it itself.
export const STARTUP = { report_setting: { ok: "ask" }, pending_crash: { ok: null } };

export async function openPage({ dark = false, width = 1180, height = 760, auto = STARTUP, hash = "" } = {}) {
  const site = await serve(DIST, { early: FAKE_BRIDGE.replace("AUTO", JSON.stringify(auto)) });
  const port = await freePort();
  const child = spawn(DRIVER, [`--port=${port}`], { stdio: "ignore" });
  const url = `http://127.0.0.1:${port}`;
  let driver;
  try {
    await waitForDriver(url, child);
    const args = ["--automation", ...(dark ? ["--dark-mode"] : [])];
    driver = await new Builder()
      .usingServer(url)
      .withCapabilities({
        browserName: "MiniBrowser",
        "webkitgtk:browserOptions": { binary: BROWSER, args },
      })
      .build();
    await driver.manage().window().setRect({ width, height });
    await driver.get(`${site.origin}/preview.html${hash}`);
    await driver.wait(until.elementLocated(By.css(".app")), 10000);
  } catch (error) {
    await driver?.quit().catch(() => {});
    child.kill();
    site.close();
    throw error;
  }
  return new Page(driver, site, child);
}

export class Page {
  constructor(driver, site, child) {
    this.driver = driver;
    this.site = site;
    this.child = child;
  }

  async close() {
    await this.driver.quit().catch(() => {});
    this.child.kill();
    this.site.close();
  }

  run(script, ...args) {
    return this.driver.executeScript(script, ...args);
  }

  // Two animation frames: the update is laid out, painted and its scroll events delivered.
  frames() {
    return this.driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1];" +
        "requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 20)));",
    );
  }

  // The faces the text on screen needs are in: the fonts ready, two frames that lay the text out
  // with them (and ask for any face still missing), and those ready too.
  fontsSettled() {
    return this.driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1];" +
        "const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));" +
        "document.fonts.ready.then(frames).then(() => document.fonts.ready).then(() => done());",
    );
  }

  async waitForCall(cmd) {
    await this.driver.wait(() => this.run("return window.__bridge.pending(arguments[0]) > 0", cmd), 5000, `no ${cmd} call`);
  }

  async answer(cmd, envelope) {
    await this.waitForCall(cmd);
    await this.run("window.__bridge.answer(arguments[0], arguments[1])", cmd, envelope);
    await this.frames();
  }

  calls() {
    return this.run("return window.__bridge.calls");
  }

  // WebKitGTK's automation has no keyboard or pointer input, so the page is driven
  // through DOM events, which reach the same handlers.
  async type(text) {
    await this.driver.wait(
      () => this.run("const box = document.querySelector('.composer-input'); return !!box && !box.disabled"),
      5000,
      "the composer is not ready",
    );
    await this.run(
      `const box = document.querySelector(".composer-input");
       box.focus();
       box.value = arguments[0];
       box.dispatchEvent(new Event("input", { bubbles: true }));`,
      text,
    );
    await this.frames();
    await this.run(
      `document.querySelector(".composer-input").dispatchEvent(
         new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));`,
    );
    await this.frames();
  }

  async click(text) {
    const clicked = await this.run(
      // While a dialog is open only the topmost one's buttons count.
      "const modal = [...document.querySelectorAll('[aria-modal=true]')].pop() ?? document;" +
        "const b = [...modal.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);" +
        "if (!b || b.disabled) return false; b.click(); return true;",
      text,
    );
    if (!clicked) throw new Error(`no enabled button reads ${text}`);
    await this.frames();
  }

  async capture() {
    return Buffer.from(await this.driver.takeScreenshot(), "base64");
  }

  async screenshot(name) {
    mkdirSync(ARTIFACTS, { recursive: true });
    const file = join(ARTIFACTS, `${name}.png`);
    writeFileSync(file, await this.capture());
    return file;
  }
}

export const turn = (reply, stage = "interviewing", summary = {}, suggestions = []) => ({
  ok: {
    reply,
    summary: { title: "", idea: "", audience: "", why: "", feel: "", platform: "", done: "", ...summary },
    suggestions,
    stage,
    asks: "",
  },
});

// A summary with every topic decided, and the service's answer when it is full.
export const WHOLE_SUMMARY = {
  title: "Family Recipe Box",
  idea: "A shared recipe box for the family",
  audience: "Mum and two sisters",
  why: "Keep Grandma's cards before they fade",
  feel: "Warm and simple",
  platform: "Phones, iPhone and Android",
  done: "Every card typed in and shared",
};
export const FULL = "We're full today – join the waitlist and we'll let you know";

// The pixels of a PNG as WebDriver's screenshots come (8-bit RGB or RGBA, not interlaced):
// enough to tell what a screenshot shows without a library for it.
export function decodePng(png) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) {
        throw new Error("a PNG of a kind this reader does not know");
      }
      channels = body[9] === 6 ? 4 : 3;
    }
    if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? out[y * stride + x - channels] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const corner = y > 0 && x >= channels ? out[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      out[y * stride + x] = value & 0xff;
    }
  }
  return {
    width,
    height,
    at: (x, y) => [...out.subarray((y * width + x) * channels, (y * width + x) * channels + 3)],
  };
}

