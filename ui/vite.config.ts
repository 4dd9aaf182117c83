import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

const here = dirname(fileURLToPath(import.meta.url));

// The build settings come from one file. CMake writes its own copy (with any overrides given to
// the build) and names it in QELVO_SETTINGS_FILE; standalone runs read the repository's file.
const settingsFile = process.env.QELVO_SETTINGS_FILE ?? resolve(here, '../settings/product.json');
const settings = JSON.parse(readFileSync(settingsFile, 'utf8')) as Record<string, string>;
// The snapshot's collections and the older storage names of its parts: the host's build reads
// the same file.
const snapshotKeys = JSON.parse(
  readFileSync(resolve(here, '../settings/snapshot_keys.json'), 'utf8'),
) as unknown;

// The page title is the product's Arabic title from the same settings.
function pageTitle(): Plugin {
  return {
    name: 'qelvo-page-title',
    transformIndexHtml(html) {
      const escaped = settings.productNameAr
        .replace(/&/g, '&amp;')
        .replace(/</g, '&lt;')
        .replace(/>/g, '&gt;');
      return html.replace('%QELVO_TITLE%', escaped);
    },
  };
}

export default defineConfig({
  root: resolve(here, 'assets'),
  publicDir: resolve(here, 'assets/public'),
  base: '/',
  plugins: [react(), pageTitle()],
  define: {
    __QELVO_BUILD__: JSON.stringify(settings),
    __QELVO_SNAPSHOT_KEYS__: JSON.stringify(snapshotKeys),
  },
  build: {
    outDir: process.env.QELVO_UI_OUT_DIR ?? resolve(here, 'dist'),
    emptyOutDir: true,
    // The content security policy forbids inline script and data: scripts, so every script
    // must be an external file.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
    chunkSizeWarningLimit: 2048,
  },
  test: {
    root: here,
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**'],
    environment: 'node',
    // Only a guard against a hung test, never a speed check: a full run shares the machine with
    // the other suites, and a layout rendered in jsdom then takes seconds.
    testTimeout: 30_000,
    setupFiles: ['./testSetup.ts'],
  },
});
