// The obligations view and the debts view as a user meets them: paying and undoing a bill,
// repaying a debt in two parts, every dialog and confirmation step checked by axe-core, and the
// demonstration data photographed.
import { expectNoSeriousA11yViolations as expectNoSeriousViolations } from './a11y.mjs';
import {
  expect,
  narrowScreenshot,
  openLayout,
  openLayoutWithDemoData,
  screenshot,
  stillClock,
  test,
} from './fixtures.mjs';

// axe waits on the page's own timers: the clock runs again for the check.
async function expectNoSeriousA11yViolations(page) {
  await page.clock.resume();
  await expectNoSeriousViolations(page);
}

/** A fresh profile on a still clock, with the demonstration data when asked. */
async function openHousehold(page, { demo = false } = {}) {
  await stillClock(page);
  if (demo) await openLayoutWithDemoData(page);
  else await openLayout(page);
}

/** Opens a view or a tab through its item in the sidebar (the views have tabs of that name). */
async function openItem(page, label) {
  await page.locator('.sidebar').getByRole('button', { name: label, exact: true }).click();
}

/** The card of a record, found by its heading. */
function card(page, title) {
  return page.getByRole('article', { name: title });
}

/** The dashboard's chip of the wallet whose name starts with the word. */
function walletChip(page, word) {
  return page.locator('.dashboard__chip').filter({ hasText: `${word}:` });
}

/** An amount in Syrian pounds as the views write it. */
async function syp(page, amount) {
  return page.evaluate((value) => `${new Intl.NumberFormat('ar-SY').format(value)} ل.س`, amount);
}

const obligationDialog = (page) => page.getByRole('dialog', { name: /./ });

test.describe('obligations view', () => {
  test('shows the demonstration bills and annual costs', async ({ page }) => {
    await openHousehold(page, { demo: true });
    await openItem(page, 'المصاريف الدورية');
    await expect(
      page.getByRole('heading', { name: 'جدول الفواتير والاشتراكات الدورية' }),
    ).toBeVisible();
    await card(page, 'إيجار المنزل — مسدد').getByText('سجل الدفعات (1)').click();
    await screenshot(page, 'obligations-recurring.png');
    await expectNoSeriousA11yViolations(page);

    await openItem(page, 'السنوية والموسمية');
    await expect(
      page.getByRole('heading', { name: 'جدول التكاليف السنوية والموسمية' }),
    ).toBeVisible();
    await screenshot(page, 'obligations-annual.png');
    await expectNoSeriousA11yViolations(page);

    await card(page, 'مؤونة الشتاء').getByRole('button', { name: 'سداد جزئي أو كامل' }).click();
    await expect(obligationDialog(page)).toHaveAccessibleName('تأكيد سداد الالتزام');
    await screenshot(page, 'obligations-pay-annual.png');
    await expectNoSeriousA11yViolations(page);
    await page.keyboard.press('Escape');

    await card(page, 'مؤونة الشتاء').getByRole('button', { name: 'تعديل' }).click();
    await expect(obligationDialog(page)).toHaveAccessibleName('تعديل الالتزام');
    await screenshot(page, 'obligations-edit.png');
    await expectNoSeriousA11yViolations(page);
    await obligationDialog(page).getByRole('button', { name: 'رجوع دون تغيير' }).click();

    await card(page, 'مؤونة الشتاء').getByRole('button', { name: 'حذف' }).click();
    const deletion = obligationDialog(page);
    await expect(deletion).toHaveAccessibleName('حذف الالتزام');
    await expectNoSeriousA11yViolations(page);
    await deletion.getByRole('button', { name: 'متابعة إلى التأكيد' }).click();
    await deletion.getByLabel('اكتب «حذف» لتأكيد العملية').fill('احذف');
    await expect(deletion.getByRole('button', { name: 'تأكيد الحذف' })).toBeDisabled();
    await screenshot(page, 'obligations-delete-confirm.png');
    await expectNoSeriousA11yViolations(page);
    await deletion.getByLabel('اكتب «حذف» لتأكيد العملية').fill('حذف');
    await deletion.getByRole('button', { name: 'تأكيد الحذف' }).click();
    await expect(card(page, 'مؤونة الشتاء')).toHaveCount(0);
  });

  test('pays a bill, undoes the payment with its word and gives the wallet its money back', async ({
    page,
  }) => {
    await openHousehold(page, { demo: true });
    const before = await walletChip(page, 'صندوق').textContent();

    await openItem(page, 'المصاريف الدورية');
    const bill = card(page, 'شحن خطوط الموبايل — قادم');
    await bill.getByRole('button', { name: 'سداد الدورة الحالية' }).click();
    const pay = obligationDialog(page);
    await expect(pay).toHaveAccessibleName('تأكيد سداد الالتزام');
    await expect(pay.getByText('سيُخصم')).toContainText('صندوق البيت (ليرة سورية).');
    await screenshot(page, 'obligations-pay.png');
    await expectNoSeriousA11yViolations(page);
    await pay.getByRole('button', { name: 'تأكيد السداد' }).click();
    await expect(pay).toHaveCount(0);
    await expect(bill.getByText('تم دفع الدورة الحالية')).toBeVisible();

    await openItem(page, 'الرئيسية');
    await expect(walletChip(page, 'صندوق')).not.toHaveText(before);

    await openItem(page, 'المصاريف الدورية');
    await bill.getByRole('button', { name: 'بدء الدورة التالية' }).click();
    await expect(obligationDialog(page)).toHaveAccessibleName('بدء الدورة التالية');
    await expectNoSeriousA11yViolations(page);
    await obligationDialog(page).getByRole('button', { name: 'إغلاق' }).click();

    await bill.getByText('سجل الدفعات (1)').click();
    await bill.getByRole('button', { name: 'إلغاء الدفعة وتصحيح الرصيد' }).click();
    const undo = obligationDialog(page);
    await expect(undo).toHaveAccessibleName('إلغاء دفعة وتصحيح الرصيد');
    await expect(undo.getByRole('button', { name: 'تأكيد إلغاء الدفعة' })).toHaveCount(0);
    await screenshot(page, 'obligations-undo-step1.png');
    await expectNoSeriousA11yViolations(page);
    await undo.getByRole('button', { name: 'متابعة إلى التأكيد' }).click();
    const word = undo.getByLabel('اكتب «إلغاء» لتأكيد العملية');
    await word.fill('حذف');
    await expect(undo.getByRole('button', { name: 'تأكيد إلغاء الدفعة' })).toBeDisabled();
    await word.fill('إلغاء');
    await screenshot(page, 'obligations-undo-step2.png');
    await expectNoSeriousA11yViolations(page);
    await undo.getByRole('button', { name: 'تأكيد إلغاء الدفعة' }).click();
    await expect(undo).toHaveCount(0);
    await expect(bill.getByText('مستحق الدفع')).toBeVisible();
    await expect(bill.getByText('سجل الدفعات (0)')).toBeVisible();

    await openItem(page, 'الرئيسية');
    await expect(walletChip(page, 'صندوق')).toHaveText(before);
  });
});

test.describe('debts view', () => {
  test('shows the demonstration debts and receivables', async ({ page }) => {
    await openHousehold(page, { demo: true });
    await openItem(page, 'ديون على الأسرة');
    await expect(
      page.getByRole('heading', { name: 'سجل الديون المستحقة على الأسرة للآخرين' }),
    ).toBeVisible();
    await screenshot(page, 'debts-payable.png');
    await expectNoSeriousA11yViolations(page);

    await openItem(page, 'أموال للأسرة لدى الغير');
    const lira = card(page, 'عميل بالليرة التركية — تجريبي');
    await lira.getByRole('button', { name: 'تسجيل مبلغ محصل وإيداعه بالمحفظة ←' }).click();
    await expect(lira.getByRole('form')).toBeVisible();
    await screenshot(page, 'debts-receivables.png');
    await expectNoSeriousA11yViolations(page);

    await lira.getByRole('button', { name: 'كشف هذا المستحق ومشاركته' }).click();
    const preview = page.getByRole('dialog', { name: 'معاينة كشف المتابعة' });
    await expect(preview.locator('.financial-report__subtitle')).toHaveText(
      'كشف متابعة — المبالغ المستحقة لنا',
    );
    await expectNoSeriousA11yViolations(page);
  });

  test('records a debt, repays it in two parts, and the dashboard follows', async ({ page }) => {
    await openHousehold(page);
    const openDebts = page.locator('.dashboard-debts__owed');
    await expect(openDebts).toHaveText(await syp(page, 0));

    await openItem(page, 'ديون على الأسرة');
    await page.getByRole('button', { name: 'إضافة دين جديد على الأسرة' }).click();
    const form = page.getByRole('form', { name: 'تسجيل دين جديد على الأسرة' });
    await form.getByLabel('اسم الدائن (الشخص أو المحل)').fill('أبو سمير');
    await form.getByLabel('مبلغ الدين الأصلي').fill('300');
    await screenshot(page, 'debts-new.png');
    await expectNoSeriousA11yViolations(page);
    await form.getByRole('button', { name: 'حفظ الدين' }).click();
    await expect(form).toHaveCount(0);

    await openItem(page, 'الرئيسية');
    await expect(openDebts).toHaveText(await syp(page, 300));

    for (const [amount, left] of [
      ['100', 200],
      ['200', 0],
    ]) {
      await openItem(page, 'ديون على الأسرة');
      const debt = card(page, 'أبو سمير');
      await debt.getByRole('button', { name: 'تسجيل دفعة سداد جديدة ←' }).click();
      const payment = debt.getByRole('form', { name: 'تسجيل دفعة سداد للدين:' });
      await payment.getByLabel('المبلغ المسدد (SYP)').fill(amount);
      await payment.getByRole('button', { name: 'خصم من المحفظة وحفظ' }).click();
      await expect(payment).toHaveCount(0);
      await openItem(page, 'الرئيسية');
      await expect(openDebts).toHaveText(await syp(page, left));
    }

    await openItem(page, 'ديون على الأسرة');
    await expect(card(page, 'أبو سمير').getByText('مسدد بالكامل')).toBeVisible();
    await screenshot(page, 'debts-paid.png');
    await expectNoSeriousA11yViolations(page);
  });
});

test.describe('on a narrow window', () => {
  test.use({ viewport: { width: 380, height: 700 } });

  test('stacks the cards of both views', async ({ page }) => {
    await openHousehold(page, { demo: true });
    await page.evaluate(() => window.__QELVO_HOUSEHOLD__.getState().setCurrentView('recurring'));
    await expect(
      page.getByRole('heading', { name: 'جدول الفواتير والاشتراكات الدورية' }),
    ).toBeVisible();
    await screenshot(page, 'obligations-narrow.png');
    await expectNoSeriousA11yViolations(page);
    const rent = card(page, 'إيجار المنزل — مسدد');
    await rent.getByText('سجل الدفعات (1)').click();
    await narrowScreenshot(page, 'obligations-card-narrow.png', rent);

    await page.evaluate(() =>
      window.__QELVO_HOUSEHOLD__.getState().setCurrentView('recurring', 'annual'),
    );
    const winter = card(page, 'مؤونة الشتاء');
    await narrowScreenshot(page, 'obligations-annual-narrow.png', winter);
    await expectNoSeriousA11yViolations(page);
    await winter.getByRole('button', { name: 'سداد جزئي أو كامل' }).click();
    await expect(obligationDialog(page)).toHaveAccessibleName('تأكيد سداد الالتزام');
    await narrowScreenshot(page, 'obligations-pay-narrow.png');
    await expectNoSeriousA11yViolations(page);
    await page.keyboard.press('Escape');

    await page.evaluate(() => window.__QELVO_HOUSEHOLD__.getState().setCurrentView('debts'));
    await expect(
      page.getByRole('heading', { name: 'سجل الديون المستحقة على الأسرة للآخرين' }),
    ).toBeVisible();
    await screenshot(page, 'debts-narrow.png');
    await expectNoSeriousA11yViolations(page);
    const grocer = card(page, 'بقالة الحي — تجريبي');
    await grocer.getByRole('button', { name: 'تسجيل دفعة سداد جديدة ←' }).click();
    await narrowScreenshot(page, 'debts-card-narrow.png', grocer);
    await expectNoSeriousA11yViolations(page);
  });
});
