// The reports view with the demonstration data and a statement preview, as a user meets them:
// checked by axe-core and photographed.
import { expectNoSeriousA11yViolations as expectNoSeriousViolations } from './a11y.mjs';
import { expect, openLayout, screenshot, stillClock, test } from './fixtures.mjs';

// Demonstration data with one payee that looks like markup, on a still clock for the pictures.
async function openReports(page, { narrow = false } = {}) {
  await stillClock(page);
  await openLayout(page);
  await page.evaluate(async () => {
    const store = window.__QELVO_HOUSEHOLD__;
    await store.getState().loadDemoDataset();
    await store.getState().addTransaction({
      type: 'expense',
      amount: 12500,
      originalCurrency: 'SYP',
      categoryId: 'cat-health',
      walletId: store.getState().wallets[0].id,
      date: new Date().toISOString(),
      payeeOrSource: '<b>صيدلية</b>',
    });
  });
  // The sidebar's item, or the bottom bar's on a narrow window.
  const item = narrow ? 'التقارير' : 'التقارير والتحليلات';
  await page.getByRole('button', { name: item, exact: true }).click();
  await expect(
    page.getByRole('heading', { name: 'التقارير المالية والرسوم البيانية' }),
  ).toBeVisible();
}

// axe waits on the page's own timers: the clock runs again for the check.
async function expectNoSeriousA11yViolations(page) {
  await page.clock.resume();
  await expectNoSeriousViolations(page);
}

test.describe('reports view', () => {
  test('shows the month with its tiles and both charts, right to left', async ({ page }) => {
    await openReports(page);
    const donut = page.locator('.report-chart--donut');
    await expect(donut.locator('.recharts-pie-sector').first()).toBeVisible();
    await expect(page.locator('.report-chart--bars .recharts-bar-rectangle')).toHaveCount(3);
    // The legend in the slices' order: the newest expense's category first.
    await expect(donut.locator('.report-chart__legend-text')).toHaveText([
      'الصحة والعلاج',
      'الاحتياجات المنزلية',
      'الأسرة والملابس',
      'التزامات أخرى',
      'السكن والصيانة',
      'المواصلات والطاقة',
      'التعليم والمدارس',
      'الاتصالات والإنترنت',
    ]);
    // The first bar (income) stands on the right.
    const bars = page.locator('.report-chart--bars .recharts-bar-rectangle');
    const incomeX = (await bars.nth(0).boundingBox()).x;
    const expenseX = (await bars.nth(1).boundingBox()).x;
    expect(incomeX).toBeGreaterThan(expenseX);
    await expect(page.getByRole('button', { name: 'الشهر الحالي' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    await screenshot(page, 'reports-view.png');
    await page.locator('.reports-charts').scrollIntoViewIfNeeded();
    await screenshot(page, 'reports-view-charts.png');
    await expectNoSeriousA11yViolations(page);

    await page.getByRole('button', { name: 'جميع الأوقات' }).click();
    await expect(page.getByText(/ — جميع الأوقات$/)).toBeVisible();
    await screenshot(page, 'reports-view-all.png');
  });

  test('masks every amount with four dots while amounts are hidden', async ({ page }) => {
    await openReports(page);
    await page.evaluate(() =>
      window.__QELVO_HOUSEHOLD__.getState().updateSecurity({ hideAmountsOnHome: true }),
    );
    await expect(page.locator('.report-tile__value')).toHaveText(['••••', '••••', '••••', '••••']);
    // The tooltips too, of a bar and of a slice (the charts follow the mouse on the page's timers).
    await page.clock.resume();
    await page.locator('.report-chart--bars .recharts-bar-rectangle').first().hover();
    await expect(page.locator('.report-chart--bars .recharts-tooltip-wrapper')).toHaveText(
      'الدخل (+)المبلغ : ••••',
    );
    await page.locator('.report-chart--donut .recharts-pie-sector').first().hover();
    await expect(page.locator('.report-chart--donut .recharts-tooltip-wrapper')).toHaveText(
      'الصحة والعلاجالمصروف : ••••',
    );
    await screenshot(page, 'reports-view-hidden.png');
    await expectNoSeriousA11yViolations(page);

    // A statement opened now keeps its content until the user consents.
    await page.getByRole('button', { name: 'الميزانيات المحفوظة' }).click();
    const preview = page.getByRole('dialog', { name: 'معاينة كشف المتابعة' });
    await expect(
      preview.getByRole('button', { name: 'أوافق على إظهار مبالغ هذا الكشف وتفعيل تصديره' }),
    ).toBeVisible();
    await expect(preview.getByRole('button', { name: 'حفظ PDF' })).toBeDisabled();
    await screenshot(page, 'statement-preview-hidden.png');
    await expectNoSeriousA11yViolations(page);
  });

  test('previews a statement in a dialog above the page', async ({ page }) => {
    await openReports(page);
    await page.getByRole('button', { name: 'الديون المستحقة علينا' }).click();
    const preview = page.getByRole('dialog', { name: 'معاينة كشف المتابعة' });
    await expect(preview).toBeFocused();
    const paper = preview.getByRole('region', { name: 'الكشف الكامل المراد طباعته' });
    await expect(paper.locator('h1')).toHaveText('Qelvora');
    await expect(paper.locator('.financial-report__subtitle')).toHaveText(
      'كشف متابعة — الديون المستحقة علينا',
    );
    await screenshot(page, 'statement-preview.png');
    await expectNoSeriousA11yViolations(page);

    await preview.getByText('عرض النص الكامل للنسخ وواتساب').click();
    await expect(preview.locator('pre')).toContainText('كشف متابعة — الديون المستحقة علينا');
    await screenshot(page, 'statement-preview-text.png');
    await expectNoSeriousA11yViolations(page);

    await page.keyboard.press('Escape');
    await expect(preview).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'الديون المستحقة علينا' })).toBeFocused();
  });

  test.describe('on a narrow window', () => {
    test.use({ viewport: { width: 380, height: 700 } });

    test('stacks the charts and keeps the statement scrolling sideways', async ({ page }) => {
      await openReports(page, { narrow: true });
      await screenshot(page, 'reports-view-narrow.png');
      await expectNoSeriousA11yViolations(page);
      await page.locator('.reports-tiles').scrollIntoViewIfNeeded();
      await screenshot(page, 'reports-view-narrow-tiles.png');
      // Each chart card at the top of the window, clear of the bottom bar.
      for (const [chart, name] of [
        ['bars', 'reports-view-narrow-bars.png'],
        ['donut', 'reports-view-narrow-donut.png'],
      ]) {
        await page
          .locator(`.report-chart--${chart}`)
          .evaluate((node) => node.closest('section').scrollIntoView({ block: 'center' }));
        await screenshot(page, name);
      }
      const centre = page.getByRole('region', { name: 'مركز كشوف المتابعة' });
      await centre.getByRole('button', { name: 'الجمعيات المالية' }).click();
      const preview = page.getByRole('dialog', { name: 'معاينة كشف المتابعة' });
      await expect(preview).toBeVisible();
      await screenshot(page, 'statement-preview-narrow.png');
      await expectNoSeriousA11yViolations(page);
    });
  });
});
