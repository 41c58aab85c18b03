// Serves the built page on loopback with the policy header the app's shell sends.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";

export const POLICY = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self'",
  "img-src 'self' data:",
  "font-src 'self'",
  "connect-src 'none'",
  "object-src 'none'",
  "frame-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
};

// `early`, when given, is a script that runs before the page's own: served as a file of its own
// (the policy allows no inline script) and named first in the document's head.
export const EARLY_PATH = "/test-early.js";

export function serve(root, { early } = {}) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
    if (early !== undefined && path === EARLY_PATH) {
      res.writeHead(200, { "Content-Type": TYPES[".js"], "Cache-Control": "no-store" });
      res.end(early);
      return;
    }
    const file = join(root, path);
    if (!file.startsWith(root + sep) || !(extname(file) in TYPES)) {
      res.writeHead(404).end();
      return;
    }
    try {
      let body = await readFile(file);
      if (early !== undefined && extname(file) === ".html") {
        body = body.toString("utf8").replace("<head>", `<head><script src="${EARLY_PATH}"></script>`);
      }
      res.writeHead(200, {
        "Content-Type": TYPES[extname(file)],
        "Content-Security-Policy": POLICY,
        "Cache-Control": "no-store",
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({ origin: `http://127.0.0.1:${port}`, close: () => server.close() });
    });
  });
}
