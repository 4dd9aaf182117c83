import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport, type Plugin, type Rollup } from 'vite';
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

// The built page draws the splash by itself: its markup (rendered from the splash component
// itself), its styles and the font faces it uses are written into index.html, so the window
// shows it before the page's script, style sheet and font files have been fetched.

/** The style sheets the splash needs, read as they stand (none of them refers to a file). */
const styleSheets = ['assets/styles.css', 'shell/SplashScreen.css'];
/** The faces of the splash's texts: its two weights, Arabic and Latin, in the page's order. */
const fontFaces = ['arabic-400', 'arabic-700', 'latin-400', 'latin-700'];

// The component's module imports its style sheet, which the build-time render has no use for.
const withoutStyleSheets: Plugin = {
  name: 'qelvo-splash-no-css',
  enforce: 'pre',
  resolveId: (id) => (id.endsWith('.css') ? '\0qelvo-no-css' : null),
  load: (id) => (id === '\0qelvo-no-css' ? 'export default ""' : null),
};

async function renderSplash(root: string, define: Record<string, string>): Promise<string> {
  const { module } = await runnerImport<{ splashMarkup: () => string }>(
    resolve(root, 'assets/splashMarkup.tsx'),
    { configFile: false, root, logLevel: 'error', plugins: [withoutStyleSheets], define },
  );
  return module.splashMarkup();
}

/** The address of the emitted copy of a font file, by its original file name. */
function emittedAddress(bundle: Rollup.OutputBundle, fileName: string): string {
  for (const output of Object.values(bundle)) {
    if (output.type !== 'asset') continue;
    const names = [...(output.originalFileNames ?? []), ...(output.names ?? [])];
    if (names.some((name) => basename(name) === fileName)) return `/${output.fileName}`;
  }
  throw new Error(`the splash's font file ${fileName} is not in the build`);
}

/** The font faces of the splash, pointing at the build's own copies of the files. */
function fontFaceRules(bundle: Rollup.OutputBundle): { css: string; files: string[] } {
  const require = createRequire(import.meta.url);
  const files: string[] = [];
  const css = fontFaces
    .map((face) => {
      const text = readFileSync(require.resolve(`@fontsource/cairo/${face}.css`), 'utf8');
      // Only the woff2 copy: the engine reads it, and the woff one would be a second download.
      return text.replace(/src:[^;]*;/, () => {
        const address = emittedAddress(bundle, `cairo-${face}-normal.woff2`);
        files.push(address);
        return `src: url(${address}) format('woff2');`;
      });
    })
    .join('\n');
  return { css, files };
}

function splashDocument(root: string, define: Record<string, string>): Plugin {
  return {
    name: 'qelvo-splash-document',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      async handler(html, context) {
        if (!context.bundle) return html;
        const markup = await renderSplash(root, define);
        // The render puts the pictures' preload hints first; they belong in the head, and the
        // root must hold only what the interface's first render draws.
        const hints = /^(?:<link [^>]*\/>)*/.exec(markup)![0];
        const splash = markup.slice(hints.length);
        if (!splash.startsWith('<div class="splash"')) {
          throw new Error(`unexpected splash markup: ${markup.slice(0, 200)}`);
        }
        const fonts = fontFaceRules(context.bundle);
        const styles = [
          fonts.css,
          ...styleSheets.map((file) => readFileSync(resolve(root, file), 'utf8')),
        ].join('\n');
        const fontHints = fonts.files
          .map(
            (file) => `<link rel="preload" href="${file}" as="font" type="font/woff2" crossorigin>`,
          )
          .join('');
        // The interface's script is fetched while the splash is drawn; it runs after the paint.
        const interfaceHints = Object.values(context.bundle)
          .filter((output) => output.type === 'chunk' && output.name === 'app')
          .map((chunk) => `<link rel="modulepreload" crossorigin href="/${chunk.fileName}">`)
          .join('');
        const head = `${fontHints}${hints}<style>${styles}</style>${interfaceHints}`;
        if (!html.includes('</head>') || !html.includes('<div id="root"></div>')) {
          throw new Error('index.html has no head end or no empty root');
        }
        return html
          .replace('</head>', `${head}</head>`)
          .replace('<div id="root"></div>', `<div id="root">${splash}</div>`);
      },
    },
  };
}

const define = {
  __QELVO_BUILD__: JSON.stringify(settings),
  __QELVO_SNAPSHOT_KEYS__: JSON.stringify(snapshotKeys),
};

export default defineConfig({
  root: resolve(here, 'assets'),
  publicDir: resolve(here, 'assets/public'),
  base: '/',
  plugins: [react(), pageTitle(), splashDocument(here, define)],
  define,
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
