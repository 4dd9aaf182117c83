// Every screen of the shell as a user meets it, checked by axe-core and photographed.
import { expectNoSeriousA11yViolations } from './a11y.mjs';
import {
  expect,
  finishSetup,
  openLayout,
  openToLayout,
  screenshot,
  splash,
  splashLoading,
  test,
} from './fixtures.mjs';

/**
 * A stand-in for the desktop shell, installed before the page's own script runs: the host's
 * snapshot commands over data kept in the page, the automatic backup, window events and window
 * control. `load` is "answer", "hang" (the load never ends) or a failure text. With `update`, the
 * update client offers version 1.3.0, and its install reports half of 2 MiB and then waits.
 */
async function installFakeShell(page, { load = 'answer', update = false } = {}) {
  await page.addInitScript(
    ([loadAnswer, offerUpdate]) => {
      let stored = null;
      let revision = 0;
      const listeners = new Map();
      window.__QELVO_SHELL__ = {
        async invoke(name, args) {
          if (name === 'load_snapshot') {
            if (loadAnswer === 'hang') return new Promise(() => undefined);
            if (loadAnswer !== 'answer') throw loadAnswer;
            return { data: stored, revision };
          }
          if (name === 'save_snapshot') {
            stored = args.data;
            revision += 1;
            return revision;
          }
          if (name === 'save_auto_backup') return '/data/Backups/qelvo_backup_1.json';
          if (offerUpdate && name === 'load_channel_cache') return null;
          if (offerUpdate && name === 'save_channel_cache') return null;
          if (offerUpdate && name === 'get_is_portable') return false;
          if (offerUpdate && name === 'shell:updater|check') {
            const notes = 'تقارير أسرع\nوإصلاحات صغيرة';
            return { rid: 1, version: '1.3.0', currentVersion: '1.2.0', body: notes, rawJson: {} };
          }
          if (offerUpdate && name === 'shell:updater|download_and_install') {
            const send = (payload) => listeners.get('updater-download')?.({ payload });
            send({ rid: 1, event: 'Started', data: { contentLength: 2_097_152 } });
            send({ rid: 1, event: 'Progress', data: { chunkLength: 1_048_576 } });
            return new Promise(() => undefined);
          }
          throw `Command ${name} is not offered here`;
        },
        async listen(event, handler) {
          listeners.set(event, handler);
          return () => listeners.delete(event);
        },
        async destroyWindow() {
          window.__windowDestroyed = true;
        },
      };
      // What the host does when the user closes the window.
      window.__requestClose = () => listeners.get('close-requested')?.({});
    },
    [load, update],
  );
}

test.describe('every screen passes axe', () => {
  test('splash', async ({ page }) => {
    // The splash stays while the data loads; axe needs the page's own clock running.
    await installFakeShell(page, { load: 'hang' });
    await page.goto('/');
    await expect(splash(page)).toContainText(splashLoading);
    await expectNoSeriousA11yViolations(page);
  });

  test('first-run setup', async ({ page }) => {
    await openToLayout(page);
    const setup = page.getByRole('dialog', { name: 'أهلًا بك في Qelvora' });
    await expect(setup).toBeVisible();
    await expect(page.getByLabel('اسم الأسرة *')).toBeVisible();
    await screenshot(page, 'setup-dialog.png');
    await expectNoSeriousA11yViolations(page);
  });

  test('tour', async ({ page }) => {
    await openToLayout(page);
    await finishSetup(page);
    await expect(page.getByText('بطاقة 1 من 4')).toBeVisible();
    await screenshot(page, 'tour-dialog.png');
    await expectNoSeriousA11yViolations(page);
  });

  test('layout with the sidebar', async ({ page }) => {
    await openLayout(page);
    await page.locator('.sidebar').waitFor();
    await expectNoSeriousA11yViolations(page);
  });

  test.describe('on a narrow window', () => {
    test.use({ viewport: { width: 380, height: 600 } });

    test('layout with the bottom bar', async ({ page }) => {
      await openLayout(page);
      await page.locator('.bottom-nav__shortcuts').waitFor();
      await expectNoSeriousA11yViolations(page);
    });

    test.describe('on the phone', () => {
      test.use({ userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36' });

      test('bottom bar and its sections sheet', async ({ page }) => {
        await openLayout(page);
        await page.getByRole('button', { name: 'المزيد' }).click();
        await expect(page.getByRole('dialog', { name: 'كل أقسام التطبيق' })).toBeVisible();
        await screenshot(page, 'sections-sheet-phone.png');
        await expectNoSeriousA11yViolations(page);
        // Above the sheet, the dimmed button beneath it takes the click and closes it.
        await page.mouse.click(190, 100);
        await expect(page.getByRole('dialog', { name: 'كل أقسام التطبيق' })).toHaveCount(0);
      });
    });
  });

  test('about dialog, closed with Escape', async ({ page }) => {
    await openLayout(page);
    await page.getByTitle('حول التطبيق والشركة', { exact: true }).click();
    const about = page.getByRole('dialog', { name: 'حول التطبيق والجهة المطورة' });
    await expect(about).toBeFocused();
    await screenshot(page, 'about-dialog.png');
    await expectNoSeriousA11yViolations(page);
    await page.keyboard.press('Escape');
    await expect(about).toHaveCount(0);
    // The focus is back on the button that opened it.
    await expect(page.getByTitle('حول التطبيق والشركة', { exact: true })).toBeFocused();
  });

  test('news dialog', async ({ page, makerService }) => {
    makerService.answer('/latestnews/news.json', {
      version: 4,
      updated_at: '2026-09-01',
      items: [
        {
          tag: 'update',
          date: '2026-09-01',
          title: 'إصدار 1.2.0 متاح الآن',
          body: 'تقارير أسرع وكشوف أوضح.\nوتحسينات في الميزانيات.',
          link: 'https://www.trevanholm.com/latestnews/1-2-0',
        },
        { tag: 'offer', date: '2026-08-20', title: 'خصم لطلاب الجامعات', body: 'حتى نهاية الشهر.' },
        { tag: 'product', title: 'تطبيق جديد لحسابات المحلات' },
        { title: '<img src=x onerror="window.__hacked = 1">' },
      ],
    });
    await openLayout(page);
    const newsButton = page.getByTitle('أخبار Trevanholm وعروضها');
    await expect(newsButton.getByRole('img', { name: 'أخبار جديدة' })).toBeVisible();
    await newsButton.click();
    const news = page.getByRole('dialog', { name: 'أخبار Trevanholm' });
    await expect(news.getByRole('listitem')).toHaveCount(4);
    await expect(news.getByRole('heading', { level: 3 }).last()).toHaveText(
      '<img src=x onerror="window.__hacked = 1">',
    );
    expect(await page.evaluate(() => window.__hacked)).toBeUndefined();
    await expect(newsButton.getByRole('img', { name: 'أخبار جديدة' })).toHaveCount(0);
    await screenshot(page, 'news-dialog.png');
    await expectNoSeriousA11yViolations(page);
  });

  test('products dialog', async ({ page, makerService }) => {
    makerService.answer('/ourproducts/products.json', {
      version: 2,
      products: [
        {
          id: 'qelvora-windows',
          nameAr: 'Qelvora',
          nameEn: 'Qelvora',
          icon: '⚖️',
          desc: 'إدارة مالية منزلية.',
        },
        {
          nameAr: 'دفتر السوق',
          nameEn: 'Souq Ledger',
          icon: '🏪',
          desc: 'حسابات المحلات الصغيرة.',
          badge: 'new',
          url: 'https://www.trevanholm.com/souq-ledger/',
        },
        { nameAr: 'أقساط المدرسة', nameEn: 'Madrasa Fees', icon: '🎒', badge: 'coming' },
        {
          nameAr: 'دائرة الجمعية',
          nameEn: 'Jamiya Circle',
          badge: 'featured',
          desc: 'الجمعيات المالية.',
        },
      ],
    });
    await openLayout(page);
    await page.getByTitle('منتجات Trevanholm', { exact: true }).click();
    const products = page.getByRole('dialog', { name: 'منتجات Trevanholm' });
    await expect(products.getByText(/^القائمة الحية من موقع الشركة — آخر مزامنة: /)).toBeVisible();
    await expect(products.getByRole('listitem')).toHaveCount(4);
    await screenshot(page, 'products-dialog.png');
    await expectNoSeriousA11yViolations(page);
  });

  test('update dialog while it downloads', async ({ page }) => {
    await installFakeShell(page, { update: true });
    await openToLayout(page);
    const update = page.getByRole('dialog', { name: 'تحديث التطبيق' });
    await expect(update.getByText('يتوفر إصدار جديد: 1.3.0')).toBeVisible();
    await update.getByRole('button', { name: 'تنزيل وتثبيت' }).click();
    await expect(update.getByText('٥٠% (1.0 م.ب / 2.0 م.ب)')).toBeVisible();
    await expect(update.getByRole('button', { name: 'إغلاق نافذة التحديث' })).toHaveCount(0);
    await screenshot(page, 'update-dialog-downloading.png');
    await expectNoSeriousA11yViolations(page);
  });

  test("about dialog's channel box opens the products above it", async ({ page }) => {
    await openLayout(page);
    await page.getByTitle('حول التطبيق والشركة', { exact: true }).click();
    const box = page.getByRole('region', { name: 'قنوات Trevanholm' });
    await box.scrollIntoViewIfNeeded();
    await screenshot(page, 'about-dialog-channels.png');
    await box.getByRole('button', { name: 'منتجات Trevanholm' }).click();
    const products = page.getByRole('dialog', { name: 'منتجات Trevanholm' });
    await expect(
      products.getByText('القائمة المدمجة في التطبيق (تعذر الوصول إلى موقع الشركة الآن)'),
    ).toBeVisible();
    await expect(products).toBeFocused();
    await expectNoSeriousA11yViolations(page);
    await page.keyboard.press('Escape');
    await expect(products).toHaveCount(0);
    await expect(page.getByRole('dialog', { name: 'حول التطبيق والجهة المطورة' })).toBeVisible();
  });

  test('lock screen, opened by a stored PIN and left with it', async ({ page }) => {
    await openLayout(page);
    await page.evaluate(() =>
      window.__QELVO_HOUSEHOLD__.getState().updateSecurity({ isPinEnabled: true, pinCode: '2468' }),
    );
    await page.reload();
    await splash(page).click();
    const lock = page.getByRole('dialog', { name: 'Qelvora مغلق' });
    await expect(lock).toBeVisible();
    await expect(lock.getByRole('button', { name: '1', exact: true })).toBeFocused();
    // An engine that composites draws the blur: the built style sheet keeps it.
    expect(
      await page.locator('.lock-screen').evaluate((node) => getComputedStyle(node).backdropFilter),
    ).toBe('blur(8px)');
    // A phone's keypad, 1 2 3 from the left on a right-to-left page.
    const left = async (digit) =>
      (await lock.getByRole('button', { name: digit, exact: true }).boundingBox()).x;
    expect(await left('1')).toBeLessThan(await left('2'));
    expect(await left('2')).toBeLessThan(await left('3'));
    await screenshot(page, 'lock-screen.png');
    await expectNoSeriousA11yViolations(page);
    for (const digit of '2468')
      await lock.getByRole('button', { name: digit, exact: true }).click();
    await expect(lock).toHaveCount(0);
    await expect(page.locator('[inert]')).toHaveCount(0);
  });

  test('exit dialog inside a desktop shell', async ({ page }) => {
    await installFakeShell(page);
    await openLayout(page);
    await page.evaluate(() => window.__requestClose());
    const exit = page.getByRole('dialog', { name: 'تأكيد إغلاق التطبيق' });
    await expect(exit).toBeFocused();
    await screenshot(page, 'exit-dialog.png');
    await expectNoSeriousA11yViolations(page);
    await page.getByRole('button', { name: 'إغلاق بدون نسخة يدوية' }).click();
    await page.waitForFunction(() => window.__windowDestroyed === true);
  });

  test('load error screen', async ({ page }) => {
    await installFakeShell(page, { load: 'database disk image is malformed' });
    await page.goto('/');
    await expect(
      page.getByRole('alert').getByText('تعذر تحميل البيانات: database disk image is malformed'),
    ).toBeVisible();
    await screenshot(page, 'load-error.png');
    await expectNoSeriousA11yViolations(page);
  });
});
