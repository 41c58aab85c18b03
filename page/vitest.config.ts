import { fileURLToPath } from "node:url";
import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config.ts";

export default mergeConfig(
  viteConfig,
  defineConfig({
    server: { fs: { allow: [".."] } },
    // The tests live outside the page folder; resolve their packages from here, and the page's
    // own modules by one name rather than by where the tests sit.
    resolve: {
      alias: { "@page": fileURLToPath(new URL("./src", import.meta.url)) },
      dedupe: ["preact", "@testing-library/preact"],
    },
    test: {
      dir: "../tests/page/unit",
      include: ["**/*.test.{ts,tsx}"],
      environment: "happy-dom",
    },
  }),
);
