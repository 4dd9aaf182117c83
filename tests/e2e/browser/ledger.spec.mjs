// The household's first entries as a user makes them: quick add, the dashboard following, the
// log's edit, deletion with the typed word, filters and search; every screen checked by axe.
import { expectNoSeriousA11yViolations } from './a11y.mjs';
import { expect, openLayout, openLayoutWithDemoData, screenshot, test } from './fixtures.mjs';

const pounds = (amount) =>
  `${new Intl.NumberFormat('ar-SY', { maximumFractionDigits: 0 }).format(amount)} ل.س`;

// Mid-month, so every entry lies in the financial month that the dashboard shows.
const today = new Date('2026-09-10T09:00:00');

async function quickAdd(page, { income = false, amount, payee }) {
  await page.getByRole('button', { name: 'تسجيل عملية سريعة' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'تسجيل حركة مالية سريعة' });
  // The dialog keeps its values between entries, the type included.
  await dialog.getByRole('button', { name: income ? 'تسجيل دخل (+)' : 'تسجيل مصروف (-)' }).click();
  await dialog.getByLabel('المبلغ *').fill(String(amount));
  await dialog.getByLabel('الجهة / المتجر').fill(payee);
  await dialog.getByRole('button', { name: 'حفظ العملية وإضافتها للميزانية' }).click();
  await expect(dialog).toHaveCount(0);
}

const card = (page, label) =>
  page.locator('.dashboard-card').filter({ hasText: label }).locator('.dashboard-card__value');

test('quick add, edit, delete, filter and search, with the dashboard following', async ({
  page,
}) => {
  await page.clock.setFixedTime(today);
  await openLayout(page);
  await expect(page.getByText('لا توجد عمليات مسجلة حتى الآن.')).toBeVisible();
  await expectNoSeriousA11yViolations(page);

  await page.getByRole('button', { name: 'تسجيل عملية سريعة' }).first().click();
  await expectNoSeriousA11yViolations(page);
  await page.getByRole('button', { name: 'إغلاق' }).click();

  await quickAdd(page, { amount: 1250, payee: 'سوبرماركت البركة' });
  await quickAdd(page, { income: true, amount: 5000, payee: 'راتب أيلول' });
  await expect(card(page, 'دخل الشهر الحالي')).toHaveText(pounds(5000));
  await expect(card(page, 'مصروف الشهر الحالي')).toHaveText(pounds(1250));
  await expect(card(page, 'صافي الوفر الشهري')).toHaveText(pounds(3750));
  await expect(page.locator('.dashboard-recent__details')).toHaveText([
    'راتب أيلول • 10/09/2026',
    'سوبرماركت البركة • 10/09/2026',
  ]);

  await page.getByRole('button', { name: 'عرض جميع العمليات (2) ←' }).click();
  await expect(page.getByRole('heading', { name: 'سجل العمليات والحركات المالية' })).toBeVisible();
  await expectNoSeriousA11yViolations(page);

  const rows = page.locator('.log-row');
  await rows
    .filter({ hasText: 'سوبرماركت البركة' })
    .getByRole('button', { name: 'تعديل العملية' })
    .click();
  const edit = page.getByRole('dialog', { name: 'تعديل العملية المالية' });
  await expect(edit.getByLabel('المبلغ *')).toHaveValue('1250');
  await expectNoSeriousA11yViolations(page);
  await edit.getByLabel('المبلغ *').fill('1500');
  await edit.getByRole('button', { name: 'حفظ التعديلات' }).click();
  await expect(edit).toHaveCount(0);
  await expect(page.locator('.ledger-total__value')).toHaveText([
    pounds(5000),
    pounds(1500),
    pounds(3500),
  ]);

  await rows.filter({ hasText: 'راتب أيلول' }).getByRole('button', { name: 'حذف العملية' }).click();
  const confirm = page.getByRole('alertdialog', { name: 'تأكيد حذف العملية' });
  await expect(confirm).toContainText(`المبلغ: ${pounds(5000)}`);
  await expectNoSeriousA11yViolations(page);
  const box = confirm.getByLabel('اكتب «احذف» لتأكيد العملية');
  const confirmButton = confirm.getByRole('button', { name: 'تأكيد الحذف' });
  await box.fill('احذف ');
  await expect(confirmButton).toBeDisabled();
  await box.fill('احذف');
  await confirmButton.click();
  await expect(confirm).toHaveCount(0);
  await expect(page.getByRole('status').filter({ hasText: 'تم حذف العملية.' })).toBeVisible();
  await expect(rows).toHaveCount(1);

  await quickAdd(page, { income: true, amount: 700, payee: 'هدية العيد' });
  await quickAdd(page, { amount: 300, payee: 'صيدلية الشفاء' });
  const payees = rows.locator('.log-row__details');
  const typeFilter = page.getByRole('combobox', { name: 'نوع الحركة' });
  await typeFilter.selectOption('income');
  await expect(payees).toHaveText([/^هدية العيد • /]);
  await expect(page.locator('.ledger-total__value')).toHaveText([
    pounds(700),
    pounds(0),
    pounds(700),
  ]);
  await typeFilter.selectOption('transfer');
  await expect(page.getByText('لا توجد عمليات تطابق خيارات التصفية المختارة.')).toBeVisible();
  await typeFilter.selectOption('all');
  const search = page.getByPlaceholder('بحث في المصاريف والديون...');
  await search.fill('صيدلية');
  await expect(payees).toHaveText([/^صيدلية الشفاء • /]);
  await expect(page.locator('.ledger-total__value')).toHaveText([
    pounds(0),
    pounds(300),
    pounds(-300),
  ]);
  // Blanks alone filter nothing; the newest entry comes first.
  await search.fill('   ');
  await expect(payees).toHaveText([/^صيدلية الشفاء • /, /^هدية العيد • /, /^سوبرماركت البركة • /]);
  await search.fill('');

  await page.getByRole('button', { name: 'الرئيسية', exact: true }).click();
  await expect(card(page, 'مصروف الشهر الحالي')).toHaveText(pounds(1800));
  await expect(card(page, 'دخل الشهر الحالي')).toHaveText(pounds(700));
  await expect(card(page, 'صافي الوفر الشهري')).toHaveText(pounds(-1100));
  await expect(page.locator('.dashboard-recent__details')).toHaveText([
    'صيدلية الشفاء • 10/09/2026',
    'هدية العيد • 10/09/2026',
    'سوبرماركت البركة • 10/09/2026',
  ]);
  await expect(page.locator('.dashboard-recent__amount')).toHaveText([
    `-${pounds(300)}`,
    `+${pounds(700)}`,
    `-${pounds(1500)}`,
  ]);
});

test('the dashboard and the log with the demonstration data', async ({ page }) => {
  await page.setViewportSize({ width: 1366, height: 900 });
  await openLayoutWithDemoData(page);
  await expect(page.locator('.dashboard-recent__row')).toHaveCount(5);
  await expectNoSeriousA11yViolations(page);
  await screenshot(page, 'dashboard-demo.png');
  await page.getByRole('button', { name: /^عرض جميع العمليات/ }).click();
  await expect(page.locator('.log-row').first()).toBeVisible();
  await expectNoSeriousA11yViolations(page);
  await screenshot(page, 'transactions-demo.png');
  await page.getByRole('button', { name: 'إخفاء المبالغ المالية للحماية' }).click();
  await expect(page.locator('.ledger-total__value')).toHaveText(['••••', '••••', '••••']);
  await screenshot(page, 'transactions-hidden.png');
});

/**
 * What does not fit on the screen: texts of the given elements wider than their own box or than
 * the window, and consecutive rows of the log that overlap.
 */
function layoutFaults(page, selector) {
  return page.evaluate((texts) => {
    const faults = [];
    const width = document.documentElement.clientWidth;
    for (const element of document.querySelectorAll(texts)) {
      const box = element.getBoundingClientRect();
      if (element.scrollWidth > element.clientWidth + 1 || box.left < -1 || box.right > width + 1)
        faults.push(`cut: ${element.textContent}`);
    }
    const items = [...document.querySelectorAll('.ledger-list__item')];
    items.slice(1).forEach((item, i) => {
      const above = items[i].getBoundingClientRect();
      if (item.getBoundingClientRect().top < above.bottom - 1)
        faults.push(`overlap: ${item.textContent}`);
      if (items[i].scrollHeight > items[i].clientHeight + 1)
        faults.push(`cut row: ${items[i].textContent}`);
    });
    return faults;
  }, selector);
}

test.describe('on a narrow window', () => {
  test.use({ viewport: { width: 380, height: 700 } });

  test('the dashboard and the log wrap their rows, nothing cut or overlapping', async ({
    page,
  }) => {
    await openLayoutWithDemoData(page);
    await expect(page.locator('.dashboard-recent__row')).toHaveCount(5);
    expect(
      await layoutFaults(
        page,
        '.dashboard-recent__title, .dashboard-recent__details, .dashboard-recent__amounts, .dashboard__chip',
      ),
    ).toEqual([]);
    await page.locator('.dashboard-recent').scrollIntoViewIfNeeded();
    await screenshot(page, 'dashboard-narrow.png');
    await expectNoSeriousA11yViolations(page);

    await page.locator('.bottom-nav').getByRole('button', { name: 'العمليات' }).click();
    await expect(page.locator('.log-row').first()).toBeVisible();
    // The rows are measured after they are drawn: wait until the list has placed them.
    await expect
      .poll(() =>
        layoutFaults(
          page,
          '.log-row__title, .log-row__details, .log-row__protected, .log-row__amounts, .log-row__buttons',
        ),
      )
      .toEqual([]);
    await page.locator('.ledger-list').scrollIntoViewIfNeeded();
    await screenshot(page, 'transactions-narrow.png');
    await expectNoSeriousA11yViolations(page);
  });
});
