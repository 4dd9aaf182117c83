// The wallets view, transfers and the exchange-rate dialog as a family uses them, with the
// dashboard following what they change.
import { expectNoSeriousA11yViolations } from './a11y.mjs';
import { expect, openLayout, openLayoutWithDemoData, screenshot, test } from './fixtures.mjs';

/** Opens a view from the sidebar. */
async function openView(page, label) {
  await page.locator('.sidebar').getByRole('button', { name: label, exact: true }).click();
}

/** The dashboard's total of every wallet in SYP. */
function dashboardTotal(page) {
  return page.locator('.dashboard__total-value');
}

/** What the page's own money formatting writes, so that expected texts follow the platform. */
function syp(page, amount) {
  return page.evaluate(
    (value) =>
      `${new Intl.NumberFormat('ar-SY', { maximumFractionDigits: 0, roundingMode: 'halfExpand' }).format(value)} ل.س`,
    amount,
  );
}

test('a USD wallet, a transfer to it and a new USD rate, followed by the dashboard', async ({
  page,
}) => {
  await openLayout(page);
  await page.evaluate(() =>
    window.__QELVO_HOUSEHOLD__.getState().updateWallet('wal-syp', { balance: 100000 }),
  );
  await openView(page, 'المحافظ والصناديق');
  const view = page.getByRole('region', { name: 'المحافظ والصناديق المالية للأسرة' });

  await view.getByRole('button', { name: 'إضافة محفظة جديدة' }).click();
  const addForm = view.getByRole('form', { name: 'إضافة محفظة أونلاين أو صندوق كاش جديد' });
  await addForm.getByRole('textbox', { name: 'اسم المحفظة' }).fill('دولارات السفر');
  await addForm.getByRole('combobox', { name: 'عملة المحفظة' }).selectOption('USD');
  await addForm.getByRole('button', { name: 'حفظ المحفظة' }).click();
  await expect(addForm).toHaveCount(0);
  const travel = view.getByRole('article', { name: 'دولارات السفر' });
  await expect(travel).toContainText('$ USD');
  await expect(travel).toContainText('$ ٠');

  await view.getByRole('button', { name: 'تحويل بين المحافظ' }).click();
  const transfer = view.getByRole('form', { name: 'تحويل رصيد من محفظة إلى أخرى' });
  await transfer.getByRole('combobox', { name: 'إلى المحفظة (الإيداع)' }).selectOption({
    label: 'دولارات السفر ($ ٠)',
  });
  await transfer.getByRole('spinbutton', { name: 'المبلغ المراد تحويله' }).fill('26000');
  await expect(transfer).toContainText('يصل إلى «دولارات السفر»: $ ٢٠٠');
  await screenshot(page, 'wallets-transfer.png');
  await expectNoSeriousA11yViolations(page);
  await transfer.getByRole('button', { name: 'تنفيذ التحويل وتحويل العملة' }).click();
  await expect(view.getByRole('status')).toHaveText('تم التحويل بين المحفظتين وسُجّلت الحركة.');
  await expect(travel).toContainText('$ ٢٠٠');
  await expectNoSeriousA11yViolations(page);

  await openView(page, 'الرئيسية');
  await expect(dashboardTotal(page)).toHaveText(await syp(page, 100000));

  await openView(page, 'أسعار الصرف والحاسبة');
  const rates = page.getByRole('dialog', { name: 'أسعار الصرف والحاسبة الفورية' });
  await rates.getByRole('spinbutton', { name: 'تحديث سعر الدولار ($)' }).fill('150');
  await rates.getByRole('button', { name: 'تحديث $' }).click();
  await expect(rates.getByRole('status')).toHaveText(
    'تم حفظ سعر USD: ١٥٠ ل.س للشراء والمبيع. العمليات السابقة لم تتغير.',
  );
  await expect(rates.getByRole('region', { name: '$ USD / SYP' })).toContainText(
    'شراء: ١٥٠ ل.س | مبيع: ١٥٠ ل.س',
  );
  await screenshot(page, 'exchange-rates-saved.png');
  await expectNoSeriousA11yViolations(page);
  // The focus stays in the dialog while the rate is saved, so Escape still closes it.
  await expect(rates.getByRole('spinbutton', { name: 'تحديث سعر الدولار ($)' })).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(rates).toHaveCount(0);
  // 74,000 left in pounds and 200 dollars now at 150.
  await expect(dashboardTotal(page)).toHaveText(await syp(page, 74000 + 200 * 150));

  // The new wallet has only received a transfer, so it may go, with its dollars.
  await openView(page, 'المحافظ والصناديق');
  await travel.getByRole('button', { name: 'حذف' }).click();
  const confirm = page.getByRole('alertdialog', { name: 'حذف محفظة' });
  await expect(confirm).toContainText('سيتم حذف المحفظة «دولارات السفر» برصيدها $ ٢٠٠.');
  await screenshot(page, 'wallet-delete.png');
  await expectNoSeriousA11yViolations(page);
  await confirm.getByRole('textbox', { name: 'اكتب كلمة «احذف» للتأكيد' }).fill('احذف');
  await confirm.getByRole('button', { name: 'حذف نهائي' }).click();
  await expect(view.getByRole('status')).toHaveText('تم حذف المحفظة بنجاح.');
  await expect(travel).toHaveCount(0);
  await openView(page, 'الرئيسية');
  await expect(dashboardTotal(page)).toHaveText(await syp(page, 74000));
});

test.describe('with the demonstration data', () => {
  test.beforeEach(async ({ page }) => {
    await openLayoutWithDemoData(page);
  });

  test('the wallets view and its notice of a currency change pass axe', async ({ page }) => {
    await openView(page, 'المحافظ والصناديق');
    const view = page.getByRole('region', { name: 'المحافظ والصناديق المالية للأسرة' });
    await expect(view.getByRole('article')).toHaveCount(3);
    await screenshot(page, 'wallets-view.png');
    await expectNoSeriousA11yViolations(page);

    await view.getByRole('button', { name: 'تعديل' }).first().click();
    const edit = view.getByRole('form', { name: 'تعديل المحفظة' });
    await edit.getByRole('combobox', { name: 'عملة المحفظة' }).selectOption('USD');
    await expect(edit.getByRole('button', { name: 'حفظ التعديلات' })).toBeDisabled();
    await screenshot(page, 'wallets-currency-change.png');
    await expectNoSeriousA11yViolations(page);
  });

  test('the add form and a refusal in the status line pass axe', async ({ page }) => {
    await openView(page, 'المحافظ والصناديق');
    const view = page.getByRole('region', { name: 'المحافظ والصناديق المالية للأسرة' });
    await view.getByRole('button', { name: 'إضافة محفظة جديدة' }).click();
    await expect(
      view.getByRole('form', { name: 'إضافة محفظة أونلاين أو صندوق كاش جديد' }),
    ).toBeVisible();
    // Every demonstration wallet has transactions.
    await view
      .getByRole('article', { name: 'صندوق البيت (ليرة سورية)' })
      .getByRole('button', { name: 'حذف' })
      .click();
    await expect(view.getByRole('status')).toHaveText(
      'لا يمكن حذف هذه المحفظة لوجود عمليات مالية مرتبطة بها.',
    );
    await screenshot(page, 'wallets-add-refusal.png');
    await expectNoSeriousA11yViolations(page);
  });

  test('the rate dialog and its calculator pass axe', async ({ page }) => {
    await page.getByTitle('أسعار الصرف المعتمدة والتعديل اليدوي').click();
    const rates = page.getByRole('dialog', { name: 'أسعار الصرف والحاسبة الفورية' });
    await rates.getByRole('combobox', { name: 'إلى العملة' }).selectOption('TRY');
    await expect(rates.getByText('النتيجة المحسوبة:')).toBeVisible();
    await screenshot(page, 'exchange-rates-dialog.png');
    await expectNoSeriousA11yViolations(page);
  });
});

test.describe('on a narrow window', () => {
  test.use({ viewport: { width: 380, height: 700 } });

  test('the wallets view, its transfer form and the rate dialog', async ({ page }) => {
    await openLayoutWithDemoData(page, 'wallets');
    const view = page.getByRole('region', { name: 'المحافظ والصناديق المالية للأسرة' });
    await expect(view.getByRole('article')).toHaveCount(3);
    await screenshot(page, 'wallets-view-narrow.png');
    await expectNoSeriousA11yViolations(page);

    await view.getByRole('button', { name: 'تحويل بين المحافظ' }).click();
    const transfer = view.getByRole('form', { name: 'تحويل رصيد من محفظة إلى أخرى' });
    await transfer.getByRole('spinbutton', { name: 'المبلغ المراد تحويله' }).fill('50000');
    await transfer.locator('.wallets-notice__warning').scrollIntoViewIfNeeded();
    await expect(transfer.locator('.wallets-notice__warning')).toBeVisible();
    await screenshot(page, 'wallets-transfer-narrow.png');
    await expectNoSeriousA11yViolations(page);

    await page.evaluate(() => window.__QELVO_HOUSEHOLD__.getState().setIsExchangeModalOpen(true));
    await expect(page.getByRole('dialog', { name: 'أسعار الصرف والحاسبة الفورية' })).toBeVisible();
    await screenshot(page, 'exchange-rates-dialog-narrow.png');
    await expectNoSeriousA11yViolations(page);
  });
});
