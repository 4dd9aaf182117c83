// The budgets and planning view as a user meets it: the overall budget set and followed by the
// dashboard's budget card, and its three tabs with the demonstration data, checked by axe-core
// and photographed.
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

test('the overall budget set here is the one the dashboard follows', async ({ page }) => {
  await openLayout(page);
  await page.evaluate(async () => {
    const store = window.__QELVO_HOUSEHOLD__;
    await store.getState().addTransaction({
      type: 'expense',
      amount: 85000,
      originalCurrency: 'SYP',
      categoryId: 'cat-home',
      walletId: store.getState().wallets[0].id,
      date: new Date().toISOString(),
    });
  });
  await openSidebarItem(page, 'الميزانية العامة');
  await expect(page.locator('.budget-status__badge')).toHaveText(
    'حدد السقف من الأعلى لبدء المتابعة',
  );
  await screenshot(page, 'budgets-overall-none.png');
  await expectNoSeriousA11yViolations(page);
  await page.getByRole('button', { name: 'تعديل الميزانية العامة' }).click();
  await expect(page.getByLabel('سقف الميزانية الشهرية')).toHaveValue('5000000');
  await page.getByLabel('سقف الميزانية الشهرية').fill('100000');
  await page.getByRole('button', { name: 'حفظ الميزانية' }).click();
  await expect(page.locator('.budget-status__badge')).toHaveText('اقتربت من السقف (75%+)');
  await screenshot(page, 'budgets-overall-warning.png');
  await expectNoSeriousA11yViolations(page);

  await openSidebarItem(page, 'الرئيسية');
  const card = page.locator('section', { hasText: 'استهلاك الميزانية الشهرية العامة' });
  await expect(card.getByText('الحد المحدد:')).toHaveText(
    `الحد المحدد: ${await sypText(page, 100000)}`,
  );
  await expect(card.getByText('نسبة الاستهلاك:')).toHaveText('نسبة الاستهلاك: ٨٥%');
  await expect(card.getByText('تحذير: اقترب من الميزانية')).toBeVisible();

  await card.getByRole('button', { name: 'تعديل الميزانية ←' }).click();
  await page.getByRole('button', { name: 'تعديل الميزانية العامة' }).click();
  await page.getByLabel('سقف الميزانية الشهرية').fill('80000');
  await page.getByRole('button', { name: 'حفظ الميزانية' }).click();
  await expect(page.locator('.budget-status__badge')).toHaveText('تم تجاوز السقف (١٠٦%)');
  await screenshot(page, 'budgets-overall-over.png');
  await expectNoSeriousA11yViolations(page);
  await openSidebarItem(page, 'الرئيسية');
  await expect(card.getByText('نسبة الاستهلاك:')).toHaveText('نسبة الاستهلاك: ١٠٦%');
  await expect(card.getByText('تم تجاوز الحد المحدد!')).toBeVisible();
});

test.describe('budgets view with the demonstration data', () => {
  test.beforeEach(async ({ page }) => {
    await stillClock(page);
    await openLayoutWithDemoData(page);
  });

  test('overall budget with its editor', async ({ page }) => {
    await openSidebarItem(page, 'الميزانية العامة');
    await page.getByRole('button', { name: 'تعديل الميزانية العامة' }).click();
    await expect(page.getByLabel('سقف الميزانية الشهرية')).toHaveValue('50000');
    await screenshot(page, 'budgets-overall.png');
    await page.clock.resume();
    await expectNoSeriousA11yViolations(page);
  });

  test('income allocator', async ({ page }) => {
    await openSidebarItem(page, 'موزّع الدخل (60/20)');
    await expect(page.locator('.allocator-share__amount').first()).toHaveText(
      await sypText(page, 15600),
    );
    await screenshot(page, 'budgets-allocator.png');
    await page.clock.resume();
    await expectNoSeriousA11yViolations(page);
  });

  test('ration planner, a line paid and the plan previewed', async ({ page }) => {
    await openSidebarItem(page, 'التموين والطاقة');
    await expect(page.locator('.ration-total__value')).toHaveText(await sypText(page, 2555000));
    const bread = page.locator('.ration-line', { hasText: 'ربطات خبز ومياه' });
    await bread.getByRole('button', { name: 'دفع' }).click();
    await expect(page.getByRole('status').filter({ hasText: 'تم تسجيل مصروف' })).toHaveText(
      `تم تسجيل مصروف (ربطات خبز ومياه) بقيمة ${await sypText(page, 225000)} بنجاح.`,
    );
    await screenshot(page, 'budgets-ration.png');
    await page.clock.resume();
    await expectNoSeriousA11yViolations(page);

    await page.getByRole('button', { name: 'كشف متابعة / مشاركة' }).click();
    const preview = page.getByRole('dialog', { name: 'معاينة كشف المتابعة' });
    await expect(preview.locator('.financial-report__subtitle')).toHaveText(
      'قائمة المؤونة والمشتريات التقديرية',
    );
    await screenshot(page, 'budgets-ration-statement.png');
    await page.clock.resume();
    await expectNoSeriousA11yViolations(page);
  });
});

test.describe('on a narrow window', () => {
  test.use({ viewport: { width: 380, height: 760 } });

  test('the three tabs with the demonstration data', async ({ page }) => {
    await stillClock(page);
    await openLayoutWithDemoData(page);
    await page.getByRole('button', { name: 'الميزانيات', exact: true }).click();
    await page.getByRole('button', { name: 'تعديل الميزانية العامة' }).click();
    await page.clock.resume();

    for (const [tab, shown, name] of [
      ['الميزانية العامة', '.budget-status__badge', 'budgets-overall-narrow.png'],
      ['موزع الدخل (60/20)', '.allocator-share', 'budgets-allocator-narrow.png'],
      ['تموين وطاقة', '.ration-line', 'budgets-ration-narrow.png'],
    ]) {
      await page.getByRole('button', { name: tab, exact: true }).click();
      await narrowScreenshot(page, name, page.locator(shown).first());
      await expectNoSeriousA11yViolations(page);
    }
    await narrowScreenshot(page, 'budgets-ration-add-narrow.png', page.locator('.ration-add'));
  });
});
