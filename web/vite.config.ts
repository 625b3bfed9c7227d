/// <reference types="vitest/config" />
// Build layout: the shell embeds dist/ file by file, so every output name is
// fixed here (see scripts/check_build.mjs for the exact list).
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

const fontName = /manrope-(latin|cyrillic)-(\d{3})-normal\.woff2$/;

function assetName(info: { names?: string[]; name?: string }): string {
  const name = info.names?.[0] ?? info.name ?? "";
  const font = fontName.exec(name);
  if (font) return `assets/manrope-${font[2]}-${font[1]}-[hash:8][extname]`;
  return "assets/[name]-[hash:8][extname]";
}

// The page asks for its Manrope faces only once the first layout needs them, so
// the first paint came in the fallback font and a second one followed; asked for
// beside the script, they are there before the first layout.
function preloadFonts(): Plugin {
  return {
    name: "tolvo-preload-fonts",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, ctx) {
        const fonts = Object.keys(ctx.bundle ?? {}).filter((f) => /manrope-.*\.woff2$/.test(f));
        return fonts.sort().map((f) => ({
          tag: "link",
          attrs: { rel: "preload", href: `/${f}`, as: "font", type: "font/woff2", crossorigin: "" },
          injectTo: "head" as const,
        }));
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), preloadFonts()],
  publicDir: false,
  resolve: {
    // motion's default entry fetches its layout and drag code as extra
    // script files; the embedded layout has room for exactly one extra file.
    alias: [{ find: /^motion\/react$/, replacement: "motion/react-sync" }],
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: assetName,
      },
    },
  },
  // The shell's development build loads the page from this address.
  // The page imports the agent's data files (the job-site table, the start defaults).
  server: {
    host: "localhost",
    port: 1420,
    strictPort: true,
    fs: { allow: [".", "../agent/src/job_sites.json", "../agent/src/shared.json"] },
  },
  preview: { host: "127.0.0.1" },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          environment: "jsdom",
          include: ["tests/**/*.test.{ts,tsx}"],
          exclude: ["tests/e2e/**"],
          setupFiles: ["tests/setup.ts"],
          // The screens' tests type and click through jsdom; a loaded 2-core machine needs room.
          testTimeout: 30_000,
        },
      },
      {
        test: {
          name: "browser",
          environment: "node",
          include: ["tests/e2e/**/*.e2e.ts"],
          globalSetup: ["tests/e2e/preview_server.ts"],
          testTimeout: 60_000,
          hookTimeout: 60_000,
          fileParallelism: false,
        },
      },
    ],
  },
});
