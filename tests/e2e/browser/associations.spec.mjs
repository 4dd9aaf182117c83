// Savings associations and the reminders dialog as a user meets them: an association paid into
// and received, with the wallet and the log following, and both screens with the demonstration
// data, checked by axe-core and photographed.
import { expectNoSeriousA11yViolations } from './a11y.mjs';
import {
  expect,
  narrowScreenshot,
  openLayout,
  openLayoutWithDemoData,
  openSidebarItem,
  screenshot,
  stillClock,
  sypText,
  test,
} from './fixtures.mjs';

// axe waits on the page's own timers: where the clock stands still, it runs again for a check.

async function withDemoData(page) {
  await stillClock(page);
  await openLayoutWithDemoData(page);
}

test('an association paid twice and received moves the wallet and fills the log', async ({
  page,
}) => {
  await openLayout(page);
  await openSidebarItem(page, 'الجمعيات المالية');
  await page.getByRole('button', { name: 'إضافة جمعية مالية جديدة' }).click();
  await page.getByLabel('اسم الجمعية (مثال: جمعية الأقارب)').fill('جمعية الجيران');
  await page.getByLabel('قيمة الدفعة الفردية').fill('1000');
  await page.getByLabel('عدد الدفعات/الأشهر الكلي').fill('10');
  await page.getByRole('button', { name: 'حفظ الجمعية' }).click();

  const card = page.getByRole('article', { name: 'جمعية الجيران' });
  const progress = card.locator('.association-card__progress p').first();
  for (const paid of [1, 2]) {
    await card.getByRole('button', { name: 'دفع القسط' }).click();
    await expect(progress).toHaveText(`الدفعات المسددة: ${paid} من 10`);
  }
  await card.getByRole('button', { name: 'قبض واستلام الجمعية' }).click();
  await expect(card.getByText('تم استلام القبضة')).toBeVisible();
  await expect(card.getByRole('button', { name: 'قبض واستلام الجمعية' })).toHaveCount(0);
  await expect(card.locator('.progress-bar__fill')).toHaveAttribute('style', 'width: 20%;');
  await expectNoSeriousA11yViolations(page);

  await openSidebarItem(page, 'الرئيسية');
  await expect(page.locator('.dashboard__chip').first()).toHaveText(
    `صندوق: ${await sypText(page, 8000)}`,
  );
  await openSidebarItem(page, 'سجل العمليات');
  await expect(page.locator('.log-row__details')).toHaveText([
    /^قبض مبلغ الجمعية: جمعية الجيران \(1000 × 10 دفعات\)/,
    /^دفعة جمعية: جمعية الجيران \(الدفعة رقم 2 من 10\)/,
    /^دفعة جمعية: جمعية الجيران \(الدفعة رقم 1 من 10\)/,
  ]);
});

// The payout is expected on the family's own calendar day: just after local midnight in a zone
// ahead of UTC, the UTC date would still name the day before.
for (const [timezoneId, instant] of [
  ['Asia/Damascus', '2026-08-09T21:05:00.000Z'],
  ['Asia/Tokyo', '2026-08-09T15:05:00.000Z'],
]) {
  test.describe(`in ${timezoneId}`, () => {
    test.use({ timezoneId });

    test('an association made at 00:05 expects its payout on that local day', async ({ page }) => {
      await stillClock(page, new Date(instant));
      await openLayout(page);
      await openSidebarItem(page, 'الجمعيات المالية');
      await page.getByRole('button', { name: 'إضافة جمعية مالية جديدة' }).click();
      await page.getByLabel('اسم الجمعية (مثال: جمعية الأقارب)').fill('جمعية منتصف الليل');
      await page.getByLabel('قيمة الدفعة الفردية').fill('50');
      await page.getByRole('button', { name: 'حفظ الجمعية' }).click();
      await expect(page.getByRole('article', { name: 'جمعية منتصف الليل' })).toBeVisible();
      const stored = await page.evaluate(() => {
        const [association] = window.__QELVO_HOUSEHOLD__.getState().associations;
        return [association.startDate, association.expectedPayoutDate];
      });
      expect(stored).toEqual([instant, '2026-08-10']);
    });
  });
}

test('associations view with the demonstration data', async ({ page }) => {
  await withDemoData(page);
  await openSidebarItem(page, 'الجمعيات المالية');
  await page.getByRole('button', { name: 'إضافة جمعية مالية جديدة' }).click();
  await expect(page.getByRole('article', { name: 'جمعية الأقارب التجريبية' })).toBeVisible();
  await screenshot(page, 'associations-view.png');
  await page.clock.resume();
  await expectNoSeriousA11yViolations(page);
});

test('reminders dialog with the demonstration data, one reminder marked read', async ({ page }) => {
  await withDemoData(page);
  const bell = page.getByTitle('الإشعارات والتذكيرات');
  await expect(bell.locator('.app-header__badge')).toHaveText('3');
  await bell.click();
  const dialog = page.getByRole('dialog', { name: 'التنبيهات والإشعارات المحلية' });
  await expect(dialog).toBeFocused();
  await dialog.getByRole('button', { name: 'تعليم كمقروء' }).nth(1).click();
  await expect(dialog.getByRole('button', { name: 'تعليم كمقروء' })).toHaveCount(2);
  await expect(bell.locator('.app-header__badge')).toHaveText('2');
  await screenshot(page, 'reminders-dialog.png');
  await page.clock.resume();
  await expectNoSeriousA11yViolations(page);
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
});

test.describe('on a narrow window', () => {
  test.use({ viewport: { width: 380, height: 760 } });

  test('associations view with the demonstration data', async ({ page }) => {
    await withDemoData(page);
    await page.getByRole('button', { name: 'الجمعيات المالية', exact: true }).click();
    const card = page.getByRole('article', { name: 'جمعية الأقارب التجريبية' });
    await narrowScreenshot(page, 'associations-view-narrow.png', card);
    await page.clock.resume();
    await expectNoSeriousA11yViolations(page);
  });

  test('reminders dialog with the demonstration data', async ({ page }) => {
    await withDemoData(page);
    await page.getByTitle('الإشعارات والتذكيرات').click();
    const dialog = page.getByRole('dialog', { name: 'التنبيهات والإشعارات المحلية' });
    await expect(dialog.getByRole('button', { name: 'تعليم كمقروء' })).toHaveCount(3);
    await narrowScreenshot(page, 'reminders-dialog-narrow.png');
    await page.clock.resume();
    await expectNoSeriousA11yViolations(page);
  });
});
