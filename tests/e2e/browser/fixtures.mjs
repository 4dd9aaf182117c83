// What every browser test shares: the served interface as the base address, a page that fails
// its test on any page error or console error, and the steps that bring a fresh profile to the
// layout. Tests import `test` and `expect` from here, not from the runner's package.
import { readFileSync } from 'node:fs';
import { stat } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test as base } from './packages.mjs';
import { serveFolder } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const distFolder = resolve(process.env.QELVO_UI_DIST ?? join(here, '../../../ui/dist'));
const screensFolder = resolve(process.env.QELVO_E2E_OUTPUT ?? join(here, 'output'), 'screens');
const { makerHost } = JSON.parse(
  readFileSync(
    process.env.QELVO_SETTINGS_FILE ?? join(here, '../../../settings/product.json'),
    'utf8',
  ),
);

export const test = base.extend({
  // One server per worker, on a free port of its own.
  servedOrigin: [
    // Playwright reads what a fixture needs from its first parameter's pattern: here nothing.
    async ({}, use) => {
      try {
        await stat(join(distFolder, 'index.html'));
      } catch {
        throw new Error(`No built interface in ${distFolder}`);
      }
      const server = await serveFolder(distFolder);
      try {
        await use(server.origin);
      } finally {
        await server.close();
      }
    },
    { scope: 'worker' },
  ],
  baseURL: async ({ servedOrigin }, use) => use(servedOrigin),
  // The maker's web service, answered inside the browser: no test reaches the network. A path
  // answers what `makerService.answer(path, value)` set (served as JSON), else 204 No Content,
  // which the channels take as nothing new.
  makerService: async ({}, use) => {
    const answers = new Map();
    await use({ answers, answer: (path, value) => answers.set(path, value) });
  },
  page: async ({ page, makerService }, use) => {
    await page.route(`https://${makerHost}/**`, (route) => {
      const path = new URL(route.request().url()).pathname;
      const cors = { 'access-control-allow-origin': '*' };
      if (!makerService.answers.has(path)) return route.fulfill({ status: 204, headers: cors });
      return route.fulfill({
        status: 200,
        headers: cors,
        contentType: 'application/json',
        body: JSON.stringify(makerService.answers.get(path)),
      });
    });
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
    });
    await use(page);
    expect(problems, 'the page reported errors').toEqual([]);
  },
});

export { expect };

export const splashLoading = 'جار تحميل بياناتك… · انقر للتخطي';
export const splashReady = 'جار التحضير… · انقر للتخطي';

/** The splash, found by its skip line whatever it says about loading. */
export function splash(page) {
  return page.getByRole('status').filter({ hasText: 'انقر للتخطي' });
}

/** Stops the page's clock at a fixed time; only the test moves it on. Call before `goto`. */
export async function stillClock(page, time = new Date('2026-09-10T09:00:00')) {
  // The installed clock runs until it is paused, and it can only be paused ahead of where it
  // has got to: install it a minute early.
  await page.clock.install({ time: new Date(time.getTime() - 60_000) });
  await page.clock.pauseAt(time);
}

/** A named screenshot in the output's screens folder, for people to look at. */
export async function screenshot(page, name) {
  await page.screenshot({ path: join(screensFolder, name), animations: 'disabled' });
}

/**
 * A named screenshot of a narrow window, with the element shown in the middle of it (clear of the
 * header and the bottom bar) when one is given; the page must not scroll sideways.
 */
export async function narrowScreenshot(page, name, showing) {
  await showing?.evaluate((element) => element.scrollIntoView({ block: 'center' }));
  await screenshot(page, name);
  const overflow = await page.evaluate(
    () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
  );
  expect(overflow, 'the page scrolls sideways').toBe(0);
}

/** Opens the page and clicks the splash away; the layout shows as soon as the data is loaded. */
export async function openToLayout(page) {
  await page.goto('/');
  const layout = page.locator('.app-layout');
  // Wait for the splash before clicking it: under a still clock it never gives way by itself, so
  // a click given up too early (the splash showing late on a loaded machine) left the test
  // waiting for a layout that could not come. With a running clock the splash may still give
  // way by itself while the click is under way; the layout shows either way.
  await splash(page).or(layout).first().waitFor();
  await splash(page)
    .click({ timeout: 5_000 })
    .catch(() => undefined);
  await layout.waitFor();
}

/** The first-run setup of a fresh profile, filled in and sent; the tour opens after it. */
export async function finishSetup(page) {
  await page.getByLabel('اسم الأسرة *').fill('عائلة الاختبار');
  await page.getByLabel('اسم المستخدم الرئيسي / رب الأسرة *').fill('سامر');
  await page.getByRole('button', { name: 'بدء استخدام Qelvora' }).click();
  await page.getByRole('dialog', { name: 'جولة تعريفية في Qelvora' }).waitFor();
}

/** A fresh profile up to the bare layout: setup done, tour closed. */
export async function openLayout(page) {
  await openToLayout(page);
  await finishSetup(page);
  await page.getByRole('button', { name: 'إغلاق الجولة التعريفية' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
}

/** A fresh profile up to the layout with the demonstration data saved, on `view` when named. */
export async function openLayoutWithDemoData(page, view) {
  await openLayout(page);
  await page.evaluate(async (name) => {
    const store = window.__QELVO_HOUSEHOLD__.getState();
    await store.loadDemoDataset();
    if (name) store.setCurrentView(name);
  }, view);
  await expect(page.locator('.saving-status')).toHaveCount(0);
}

/** Opens an item of the sidebar by its label. */
export async function openSidebarItem(page, name) {
  await page.locator('.sidebar').getByRole('button', { name, exact: true }).click();
}

/** An amount in SYP as the views write it, by the page's own number format. */
export function sypText(page, amount) {
  return page.evaluate(
    (value) => `${new Intl.NumberFormat('ar-SY', { maximumFractionDigits: 0 }).format(value)} ل.س`,
    amount,
  );
}

/** True when the page shows text in the Cairo web font. */
export async function cairoIsRendered(page) {
  return page.evaluate(async () => {
    await document.fonts.ready;
    const loaded = [...document.fonts].filter((face) => face.status === 'loaded');
    return loaded.some((face) => face.family.replace(/["']/g, '') === 'Cairo');
  });
}
