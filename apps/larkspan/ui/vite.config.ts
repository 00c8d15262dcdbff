/// <reference types="vitest/config" />
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The native build embeds every file of ../dist: the page, one stylesheet (the styles are never
// split), the script the page loads and the scripts of the parts it loads on first use. Images
// and fonts are inlined.
export default defineConfig({
  plugins: [react()],
  clearScreen: false,
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
  },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    modulePreload: false,
    assetsInlineLimit: () => true,
    cssCodeSplit: false,
    rolldownOptions: {
      output: {
        // The page's own files are named "index-<hash>"; the parts loaded later by their module.
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-setup.ts"],
    // Component tests drive the page as a user does; on a loaded two-core machine one can take
    // several seconds, which is no fault.
    testTimeout: 60_000,
  },
});
