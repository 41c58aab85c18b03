import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config.ts";

export default mergeConfig(
  viteConfig,
  defineConfig({
    server: { fs: { allow: [".."] } },
    // The tests live outside the page folder; resolve their packages from here.
    resolve: { dedupe: ["preact", "@testing-library/preact"] },
    test: {
      dir: "../tests/page/unit",
      include: ["**/*.test.{ts,tsx}"],
      environment: "happy-dom",
    },
  }),
);
