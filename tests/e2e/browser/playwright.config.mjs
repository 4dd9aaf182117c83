// Browser end-to-end tests: the built interface, served on 127.0.0.1, in Debian's Chromium, on the
// browser's own snapshot store. Each test gets a new browser context, which is a fresh profile.
//   QELVO_UI_DIST     the built interface (default: ui/dist)
//   QELVO_E2E_OUTPUT  where screenshots, traces and the report go (default: ./output)
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from './packages.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const output = resolve(process.env.QELVO_E2E_OUTPUT ?? join(here, 'output'));

export default defineConfig({
  testDir: here,
  testMatch: '*.spec.mjs',
  outputDir: join(output, 'results'),
  // A failing test is a fault to find, not to run again.
  retries: 0,
  forbidOnly: true,
  workers: 2,
  // Waits, not speed checks: a full run shares the machine with every other suite. A test of a
  // view with the demonstration data runs axe-core several times (17 s on a quiet machine), and
  // takes three or four times that beside the interface tests.
  timeout: 180_000,
  expect: { timeout: 15_000 },
  reporter: [['list'], ['html', { outputFolder: join(output, 'report'), open: 'never' }]],
  use: {
    browserName: 'chromium',
    headless: true,
    // Debian's browser: nothing is downloaded.
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
    viewport: { width: 1280, height: 860 },
    screenshot: 'only-on-failure',
    trace: 'retain-on-failure',
  },
});
