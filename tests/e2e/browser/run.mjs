// Browser end-to-end tests: the built interface, served on 127.0.0.1, in Debian's Chromium driven
// by playwright-core, on the browser's own snapshot store. Every case gets a fresh profile.
// Usage: node run.mjs [ui-dist folder]   (default: $QELVO_UI_DIST, then ui/dist)
// Screenshots go to ./output (or $QELVO_E2E_OUTPUT).
import { mkdir, mkdtemp, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '../../../ui/node_modules/playwright-core/index.mjs';
import { serveFolder } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const distFolder = resolve(
  process.argv[2] ?? process.env.QELVO_UI_DIST ?? join(here, '../../../ui/dist'),
);
const outputFolder = resolve(process.env.QELVO_E2E_OUTPUT ?? join(here, 'output'));

const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const splashLoading = 'جارٍ تحميل بياناتك… · انقر للتخطي';
const splashReady = 'جارٍ التحضير… · انقر للتخطي';
const hideTitle = 'إخفاء المبالغ المالية للحماية';
const showTitle = 'إظهار المبالغ المالية';

// The sidebar's items, group by group, with what each one opens.
const sidebarItems = [
  ['الرئيسية', 'view'],
  ['سجل العمليات', 'view'],
  ['التقارير والتحليلات', 'view'],
  ['المحافظ والصناديق', 'view'],
  ['الميزانية العامة', 'view'],
  ['موزّع الدخل (60/20)', 'view'],
  ['التموين والطاقة', 'view'],
  ['المصاريف الدورية', 'view'],
  ['السنوية والموسمية', 'view'],
  ['ديون على الأسرة', 'view'],
  ['أموال للأسرة لدى الغير', 'view'],
  ['أسعار الصرف والحاسبة', 'dialog'],
  ['أفراد الأسرة', 'view'],
  ['الجمعيات المالية', 'view'],
  ['الإشعارات والتذكيرات', 'dialog'],
  ['الإعدادات والأمان', 'dialog'],
  ['حول التطبيق', 'dialog'],
];

let origin = '';

function check(condition, message) {
  if (!condition) throw new Error(message);
}

async function withPage(viewport, body, { fakeClock = false } = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'qelvo-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    viewport,
  });
  const problems = [];
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
    });
    if (fakeClock) {
      // The page's clock stands still; only the test moves it on.
      const start = new Date('2026-09-10T09:00:00');
      await page.clock.install({ time: start });
      await page.clock.pauseAt(start);
    }
    await body(page);
    check(problems.length === 0, problems.join('\n'));
  } finally {
    await context.close();
    await rm(profile, { recursive: true, force: true });
  }
}

async function screenshot(page, name) {
  await page.screenshot({ path: join(outputFolder, name), animations: 'disabled' });
}

/** Opens the page and clicks the splash away; the layout shows as soon as the data is loaded. */
async function openLayout(page) {
  await page.goto(origin + '/');
  await page.getByRole('status').filter({ hasText: 'انقر للتخطي' }).click();
  await page.locator('.app-layout').waitFor();
  await finishFirstRun(page);
}

// A fresh profile opens first-run setup, then the tour; a configured one opens neither.
async function finishFirstRun(page) {
  const familyName = page.getByLabel('اسم الأسرة *');
  if (await appears(familyName)) {
    await familyName.fill('عائلة الاختبار');
    await page.getByLabel('اسم المستخدم الرئيسي / رب الأسرة *').fill('سامر');
    await page.getByRole('button', { name: 'بدء استخدام Qelvora' }).click();
  }
  const closeTour = page.getByRole('button', { name: 'إغلاق الجولة التعريفية' });
  if (await appears(closeTour)) await closeTour.click();
}

async function appears(locator) {
  try {
    await locator.waitFor({ timeout: 1500 });
    return true;
  } catch {
    return false;
  }
}

async function cairoIsRendered(page) {
  return page.evaluate(async () => {
    await document.fonts.ready;
    const loaded = [...document.fonts].filter((face) => face.status === 'loaded');
    return loaded.some((face) => face.family.replace(/["']/g, '') === 'Cairo');
  });
}

const cases = [
  [
    'the splash stays 3,000 ms after the data has loaded, then the layout shows',
    () =>
      withPage(
        { width: 1280, height: 860 },
        async (page) => {
          await page.goto(origin + '/');
          const splash = page.getByRole('status').filter({ hasText: 'انقر للتخطي' });
          await splash.waitFor();
          await page.getByText(splashReady).waitFor();
          check(
            await page.getByText('Trevanholm', { exact: true }).first().isVisible(),
            'maker name',
          );
          check(
            await page.getByRole('heading', { name: 'Qelvora' }).isVisible(),
            'product name on the splash',
          );
          check((await page.getByText('الإصدار 1.2.0').count()) === 1, 'version line');
          await screenshot(page, 'splash.png');
          await page.clock.runFor(2900);
          check((await page.locator('.app-layout').count()) === 0, 'layout shown before 3,000 ms');
          await page.clock.runFor(100);
          await page.locator('.app-layout').waitFor();
          check((await splash.count()) === 0, 'splash still shown');
        },
        { fakeClock: true },
      ),
  ],
  [
    'a click on the splash shows the layout without waiting for the timer',
    () =>
      withPage(
        { width: 1280, height: 860 },
        async (page) => {
          await page.goto(origin + '/');
          const splash = page.getByRole('status').filter({ hasText: 'انقر للتخطي' });
          await splash.click();
          await page.locator('.app-layout').waitFor();
          check(!(await page.getByText(splashLoading).isVisible()), 'loading text left over');
        },
        { fakeClock: true },
      ),
  ],
  [
    'at 1280x860 the sidebar stands on the right of the header and the view',
    () =>
      withPage({ width: 1280, height: 860 }, async (page) => {
        await openLayout(page);
        const sidebar = page.locator('.sidebar');
        await sidebar.waitFor();
        check(
          (await page.locator('.bottom-nav').count()) === 0,
          'bottom bar in the sidebar layout',
        );
        check(
          (await page.locator('.app-header__brand').count()) === 0,
          'header brand beside the sidebar',
        );
        const side = await sidebar.boundingBox();
        const header = await page.locator('.app-header').boundingBox();
        check(Math.round(side.x + side.width) === 1280, `sidebar ends at ${side.x + side.width}`);
        check(header.x + header.width <= side.x + 1, 'header is not left of the sidebar');
        // Right to left inside the header: the rates pill comes first, the buttons last.
        const rates = await page.getByTitle('أسعار الصرف المعتمدة والتعديل اليدوي').boundingBox();
        const about = await page.getByTitle('حول التطبيق والشركة', { exact: true }).boundingBox();
        check(rates.x > about.x, 'rates pill is not right of the buttons');
        const ratesText = await page.getByTitle('أسعار الصرف المعتمدة والتعديل اليدوي').innerText();
        check(ratesText.includes('$ USD:') && ratesText.includes('₺ TRY:'), `rates: ${ratesText}`);
        check(
          (await page
            .getByRole('button', { name: 'الرئيسية' })
            .evaluate((el) => el.getAttribute('aria-current'))) === 'page',
          'dashboard item not current',
        );
        check(await cairoIsRendered(page), 'the Cairo font did not load');
        await screenshot(page, 'layout-sidebar-1280x860.png');
      }),
  ],
  [
    'at 380x600 the header and the bottom bar frame the view, tabs right to left',
    () =>
      withPage({ width: 380, height: 600 }, async (page) => {
        await openLayout(page);
        await page.locator('.bottom-nav').waitFor();
        check((await page.locator('.sidebar').count()) === 0, 'sidebar at 380 px');
        check(await page.locator('.app-header__brand').isVisible(), 'header brand missing');
        const labels = ['الرئيسية', 'العمليات', 'الالتزامات', 'التقارير'];
        const boxes = [];
        for (const label of labels) {
          boxes.push(
            await page
              .locator('.bottom-nav__bar')
              .getByRole('button', { name: label })
              .boundingBox(),
          );
        }
        for (let i = 1; i < boxes.length; i += 1) {
          check(boxes[i - 1].x > boxes[i].x, `${labels[i - 1]} is not right of ${labels[i]}`);
        }
        const bar = await page.locator('.bottom-nav').boundingBox();
        check(Math.round(bar.y + bar.height) === 600, 'bottom bar not at the bottom edge');
        check((await page.locator('.bottom-nav__shortcut').count()) === 5, 'shortcut row');
        check(await cairoIsRendered(page), 'the Cairo font did not load');
        await screenshot(page, 'layout-classic-380x600.png');
        await page.locator('.bottom-nav__bar').getByRole('button', { name: 'الالتزامات' }).click();
        await page.getByRole('button', { name: 'الديون والمستحقات' }).click();
        const commitments = page
          .locator('.bottom-nav__bar')
          .getByRole('button', { name: 'الالتزامات' });
        check(
          (await commitments.getAttribute('aria-current')) === 'page',
          'commitments tab not kept on debts',
        );
        await screenshot(page, 'layout-classic-debts-380x600.png');
      }),
  ],
  [
    'every sidebar item can be chosen; view items become current, dialog items never do',
    () =>
      withPage({ width: 1280, height: 860 }, async (page) => {
        await openLayout(page);
        const sidebar = page.locator('.sidebar');
        let current = 'الرئيسية';
        for (const [label, kind] of sidebarItems) {
          const item = sidebar.getByRole('button', { name: label, exact: true });
          await item.click();
          if (kind === 'view') current = label;
          const marked = await sidebar.locator('[aria-current="page"]').allInnerTexts();
          check(
            marked.length === 1 && marked[0] === current,
            `after ${label}: current items ${JSON.stringify(marked)}`,
          );
        }
        await screenshot(page, 'sidebar-after-every-item.png');
      }),
  ],
  [
    'the hide-amounts switch is saved and survives a reload',
    () =>
      withPage({ width: 1280, height: 860 }, async (page) => {
        await openLayout(page);
        await page.getByTitle(hideTitle).click();
        await page.getByTitle(showTitle).waitFor();
        await page.locator('.saving-status').waitFor({ state: 'detached' });
        await screenshot(page, 'amounts-hidden.png');
        await page.reload();
        await page.getByRole('status').filter({ hasText: 'انقر للتخطي' }).click();
        await page.locator('.app-layout').waitFor();
        await page.getByTitle(showTitle).waitFor();
        check((await page.getByTitle(hideTitle).count()) === 0, 'amounts shown again after reload');
        await page.getByTitle(showTitle).click();
        await page.getByTitle(hideTitle).waitFor();
      }),
  ],
  [
    'the mouse wheel neither changes a number field nor scrolls the page over it',
    () =>
      withPage({ width: 380, height: 600 }, async (page) => {
        await openLayout(page);
        await page.evaluate(() => {
          const number = Object.assign(document.createElement('input'), {
            type: 'number',
            value: '5',
          });
          number.id = 'probe-number';
          const spacer = Object.assign(document.createElement('div'), { id: 'probe-spacer' });
          spacer.style.height = '3000px';
          document.querySelector('.app-layout__content').append(number, spacer);
          window.__wheels = [];
          number.addEventListener('wheel', (event) => window.__wheels.push(event.defaultPrevented));
        });
        const number = page.locator('#probe-number');
        await number.focus();
        await number.hover();
        await page.mouse.wheel(0, 240);
        // The field's own listener has seen the event, so its default action is over.
        await page.waitForFunction(() => window.__wheels.length > 0);
        const wheels = await page.evaluate(() => window.__wheels);
        check(
          wheels.every((cancelled) => cancelled),
          `wheel events not cancelled: ${wheels}`,
        );
        check(
          (await number.inputValue()) === '5',
          `number changed to ${await number.inputValue()}`,
        );
        check(
          (await page.evaluate(() => window.scrollY)) === 0,
          'page scrolled over the number field',
        );
        // Away from the field the wheel still scrolls the page.
        await page.locator('#probe-spacer').hover({ position: { x: 100, y: 200 } });
        await page.mouse.wheel(0, 240);
        await page.waitForFunction(() => window.scrollY > 0);
      }),
  ],
  [
    'entering a money field selects its whole text',
    () =>
      withPage({ width: 1280, height: 860 }, async (page) => {
        await openLayout(page);
        await page.evaluate(() => {
          const money = Object.assign(document.createElement('input'), {
            type: 'text',
            value: '1250',
          });
          money.id = 'probe-money';
          money.setAttribute('data-money', '');
          document.querySelector('.app-layout__content').append(money);
        });
        await page.locator('#probe-money').click();
        const selected = await page.evaluate(() => {
          const input = document.getElementById('probe-money');
          return [input.selectionStart, input.selectionEnd];
        });
        check(selected[0] === 0 && selected[1] === 4, `selection ${selected}`);
      }),
  ],
];

async function main() {
  try {
    await stat(join(distFolder, 'index.html'));
  } catch {
    console.error(`No built interface in ${distFolder}`);
    process.exit(2);
  }
  await mkdir(outputFolder, { recursive: true });
  const server = await serveFolder(distFolder);
  origin = server.origin;
  let passed = 0;
  let failed = 0;
  try {
    for (const [name, run] of cases) {
      try {
        await run();
        passed += 1;
        console.log(`ok   ${name}`);
      } catch (error) {
        failed += 1;
        console.log(
          `FAIL ${name}\n     ${String(error?.stack ?? error).replace(/\n/g, '\n     ')}`,
        );
      }
    }
  } finally {
    await server.close();
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

await main();
