// The shell in the browser: start-up gate, both layouts, navigation, the hide-amounts switch and
// the page-wide input behaviour.
import {
  cairoIsRendered,
  expect,
  openLayout,
  screenshot,
  splash,
  splashLoading,
  splashReady,
  stillClock,
  test,
} from './fixtures.mjs';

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
  ['أسعار الصرف والحاسبة', 'dialog', 'أسعار الصرف والحاسبة الفورية'],
  ['أفراد الأسرة', 'view'],
  ['الجمعيات المالية', 'view'],
  ['الإشعارات والتذكيرات', 'dialog', 'التنبيهات والإشعارات المحلية'],
  // Escape leaves the settings dialog open; its close button closes it.
  ['الإعدادات والأمان', 'dialog', 'الإعدادات، الأمان والنسخ الاحتياطي', 'إغلاق'],
  ['حول التطبيق', 'dialog', 'حول التطبيق والجهة المطورة'],
];

test.describe('start-up gate', () => {
  test.beforeEach(async ({ page }) => stillClock(page));

  test('the splash stays 3,000 ms after the data has loaded, then the layout shows', async ({
    page,
  }) => {
    await page.goto('/');
    await splash(page).waitFor();
    await page.getByText(splashReady).waitFor();
    await expect(page.getByText('Trevanholm', { exact: true }).first()).toBeVisible();
    await expect(page.getByRole('heading', { name: 'Qelvora' })).toBeVisible();
    await expect(page.getByText('الإصدار 1.2.0')).toHaveCount(1);
    await screenshot(page, 'splash.png');
    await page.clock.runFor(2900);
    await expect(page.locator('.app-layout'), 'layout shown before 3,000 ms').toHaveCount(0);
    await page.clock.runFor(100);
    await page.locator('.app-layout').waitFor();
    await expect(splash(page)).toHaveCount(0);
  });

  test('a click on the splash shows the layout without waiting for the timer', async ({ page }) => {
    await page.goto('/');
    await splash(page).click();
    await page.locator('.app-layout').waitFor();
    await expect(page.getByText(splashLoading)).toBeHidden();
  });
});

test.describe('the page before its script runs', () => {
  test.use({ javaScriptEnabled: false });

  test('the document itself draws the splash, in the interface font', async ({ page }) => {
    await page.goto('/');
    await expect(splash(page)).toBeVisible();
    await expect(page.getByText(splashLoading)).toBeVisible();
    await expect(page.getByRole('heading', { name: 'Qelvora' })).toBeVisible();
    await expect(page.getByAltText('شعار Trevanholm')).toBeVisible();
    await expect(splash(page)).toHaveCSS('background-image', /linear-gradient/);
    expect(await cairoIsRendered(page)).toBe(true);
    await screenshot(page, 'splash-without-script.png');
  });
});

test.describe('layouts', () => {
  test('at 1280x860 the sidebar stands on the right of the header and the view', async ({
    page,
  }) => {
    await openLayout(page);
    const sidebar = page.locator('.sidebar');
    await sidebar.waitFor();
    await expect(page.locator('.bottom-nav'), 'bottom bar in the sidebar layout').toHaveCount(0);
    await expect(page.locator('.app-header__brand'), 'header brand beside the sidebar').toHaveCount(
      0,
    );
    const side = await sidebar.boundingBox();
    const header = await page.locator('.app-header').boundingBox();
    expect(Math.round(side.x + side.width), 'the sidebar ends at the right edge').toBe(1280);
    expect(header.x + header.width, 'the header is left of the sidebar').toBeLessThanOrEqual(
      side.x + 1,
    );
    // Right to left inside the header: the rates pill comes first, the buttons last.
    const ratesPill = page.getByTitle('أسعار الصرف المعتمدة والتعديل اليدوي');
    const rates = await ratesPill.boundingBox();
    const about = await page.getByTitle('حول التطبيق والشركة', { exact: true }).boundingBox();
    expect(rates.x, 'the rates pill is right of the buttons').toBeGreaterThan(about.x);
    const ratesText = await ratesPill.innerText();
    expect(ratesText).toContain('$ USD:');
    expect(ratesText).toContain('₺ TRY:');
    await expect(page.getByRole('button', { name: 'الرئيسية', exact: true })).toHaveAttribute(
      'aria-current',
      'page',
    );
    expect(await cairoIsRendered(page), 'the Cairo font did not load').toBe(true);
    await screenshot(page, 'layout-sidebar-1280x860.png');
  });

  test.describe('on a narrow window', () => {
    test.use({ viewport: { width: 380, height: 600 } });

    test('the header and the bottom bar frame the view, tabs right to left', async ({ page }) => {
      await openLayout(page);
      await page.locator('.bottom-nav').waitFor();
      await expect(page.locator('.sidebar'), 'sidebar at 380 px').toHaveCount(0);
      await expect(page.locator('.app-header__brand')).toBeVisible();
      const bar = page.locator('.bottom-nav__bar');
      const labels = ['الرئيسية', 'العمليات', 'الالتزامات', 'التقارير'];
      const boxes = [];
      for (const label of labels) {
        boxes.push(await bar.getByRole('button', { name: label }).boundingBox());
      }
      for (let i = 1; i < boxes.length; i += 1) {
        expect(boxes[i - 1].x, `${labels[i - 1]} is right of ${labels[i]}`).toBeGreaterThan(
          boxes[i].x,
        );
      }
      const barBox = await page.locator('.bottom-nav').boundingBox();
      expect(Math.round(barBox.y + barBox.height), 'the bottom bar is at the bottom edge').toBe(
        600,
      );
      await expect(page.locator('.bottom-nav__shortcut')).toHaveCount(5);
      expect(await cairoIsRendered(page), 'the Cairo font did not load').toBe(true);
      await screenshot(page, 'layout-classic-380x600.png');
      const commitments = bar.getByRole('button', { name: 'الالتزامات' });
      await commitments.click();
      await page.getByRole('button', { name: 'الديون والمستحقات' }).click();
      await expect(commitments, 'commitments tab kept on debts').toHaveAttribute(
        'aria-current',
        'page',
      );
      await screenshot(page, 'layout-classic-debts-380x600.png');
    });
  });

  test('every sidebar item can be chosen; view items become current, dialog items never do', async ({
    page,
  }) => {
    await openLayout(page);
    const sidebar = page.locator('.sidebar');
    let current = 'الرئيسية';
    for (const [label, kind, dialogName, closeButton] of sidebarItems) {
      await sidebar.getByRole('button', { name: label, exact: true }).click();
      if (kind === 'view') current = label;
      if (dialogName) {
        // The dialog opens over the layout; closing it frees the sidebar for the next item.
        const dialog = page.getByRole('dialog', { name: dialogName });
        await expect(dialog).toBeVisible();
        if (closeButton)
          await dialog.getByRole('button', { name: closeButton, exact: true }).click();
        else await page.keyboard.press('Escape');
        await expect(dialog).toHaveCount(0);
      }
      await expect(sidebar.locator('[aria-current="page"]'), `after ${label}`).toHaveText([
        current,
      ]);
    }
    await screenshot(page, 'sidebar-after-every-item.png');
  });
});

test('the hide-amounts switch is saved and survives a reload', async ({ page }) => {
  await openLayout(page);
  await page.getByTitle(hideTitle).click();
  await page.getByTitle(showTitle).waitFor();
  await page.locator('.saving-status').waitFor({ state: 'detached' });
  await screenshot(page, 'amounts-hidden.png');
  await page.reload();
  await splash(page).click();
  await page.locator('.app-layout').waitFor();
  await page.getByTitle(showTitle).waitFor();
  await expect(page.getByTitle(hideTitle), 'amounts shown again after reload').toHaveCount(0);
  await page.getByTitle(showTitle).click();
  await page.getByTitle(hideTitle).waitFor();
});

test.describe('page-wide input behaviour', () => {
  test.use({ viewport: { width: 380, height: 600 } });

  test('the mouse wheel neither changes a number field nor scrolls the page over it', async ({
    page,
  }) => {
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
    // Focusing scrolls the field into view under the view's own content; the wheel must not move it.
    const scrolledBefore = await page.evaluate(() => window.scrollY);
    await page.mouse.wheel(0, 240);
    // The field's own listener has seen the event, so its default action is over.
    await page.waitForFunction(() => window.__wheels.length > 0);
    const wheels = await page.evaluate(() => window.__wheels);
    expect(
      wheels.every((cancelled) => cancelled),
      `wheel events not cancelled: ${wheels}`,
    ).toBe(true);
    await expect(number).toHaveValue('5');
    expect(await page.evaluate(() => window.scrollY), 'page scrolled over the number field').toBe(
      scrolledBefore,
    );
    // Away from the field the wheel still scrolls the page.
    await page.locator('#probe-spacer').hover({ position: { x: 100, y: 200 } });
    await page.mouse.wheel(0, 240);
    await page.waitForFunction((before) => window.scrollY > before, scrolledBefore);
  });
});

test('entering a money field selects its whole text', async ({ page }) => {
  await openLayout(page);
  await page.evaluate(() => {
    const money = Object.assign(document.createElement('input'), { type: 'text', value: '1250' });
    money.id = 'probe-money';
    money.setAttribute('data-money', '');
    document.querySelector('.app-layout__content').append(money);
  });
  await page.locator('#probe-money').click();
  const selected = await page.evaluate(() => {
    const input = document.getElementById('probe-money');
    return [input.selectionStart, input.selectionEnd];
  });
  expect(selected).toEqual([0, 4]);
});
