import preact from "@preact/preset-vite";
import { defineConfig } from "vite";

// The shell serves these files under a strict content security policy:
// no inline script or style, fonts and everything else as files of their own.
export default defineConfig({
  plugins: [preact()],
  base: "/",
  build: {
    target: "es2022",
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    rollupOptions: { input: "preview.html" },
  },
});
