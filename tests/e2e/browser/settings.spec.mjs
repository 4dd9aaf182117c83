// The settings dialog in a browser, on the browser's own store: the PIN, the navigation mode, a
// restore through the file input and the replacements' confirmation steps, each checked by axe.
import { expectNoSeriousA11yViolations } from './a11y.mjs';
import { expect, openLayout, screenshot, test } from './fixtures.mjs';

const settingsTitle = 'الإعدادات، الأمان والنسخ الاحتياطي';
const readFault = 'خطأ في قراءة ملف JSON؛ لم تتغير البيانات الحالية.';

/** A backup file of the page's own data, as the dialog would save it, with one change. */
async function backupOfPage(page, change) {
  const text = await page.evaluate(() =>
    JSON.stringify({
      schemaVersion: 1,
      data: window.__QELVO_HOUSEHOLD__.getState().getBackupData(),
    }),
  );
  const backup = JSON.parse(text);
  change(backup.data);
  return {
    name: 'نسخة الأسرة.json',
    mimeType: 'application/json',
    buffer: Buffer.from(JSON.stringify(backup)),
  };
}

async function openSettings(page) {
  await page.getByRole('button', { name: 'الإعدادات والأمان' }).first().click();
  const dialog = page.getByRole('dialog', { name: settingsTitle });
  await expect(dialog).toBeVisible();
  return dialog;
}

const fileInput = (page) => page.locator('.settings-dialog input[type="file"]');
const status = (dialog) => dialog.locator('.status-line');

test('settings dialog: the PIN, the navigation mode and the help button', async ({ page }) => {
  await openLayout(page);
  const dialog = await openSettings(page);
  await expect(dialog.getByRole('button', { name: 'دليل قسم الإعدادات والأمان' })).toBeVisible();
  await screenshot(page, 'settings-dialog.png');
  await expectNoSeriousA11yViolations(page);

  const newPin = dialog.getByLabel('رمز PIN جديد (4-6 أرقام)');
  await newPin.pressSequentially('1234567');
  await expect(newPin).toHaveValue('123456');
  await newPin.fill('2468');
  await dialog.getByRole('button', { name: 'تفعيل PIN' }).click();
  await expect(status(dialog)).toHaveText('تم حفظ إعدادات الأمان.');
  await expect(dialog.getByText('التطبيق محمّي حاليًا برمز PIN')).toBeVisible();
  await screenshot(page, 'settings-dialog-pin.png');
  await expectNoSeriousA11yViolations(page);

  await dialog.getByRole('button', { name: 'شريط سفلي كلاسيكي' }).click();
  // The layout changes at once; the dialog is mounted afresh and stays open.
  await expect(page.locator('.bottom-nav__shortcuts')).toBeVisible();
  const again = page.getByRole('dialog', { name: settingsTitle });
  await expect(again.getByRole('button', { name: 'شريط سفلي كلاسيكي' })).toHaveAttribute(
    'aria-pressed',
    'true',
  );
  expect(await page.evaluate(() => localStorage.getItem('qelvo_nav_mode'))).toBe('tabs');
});

test('the current PIN before the lock is removed, and a stored PIN nothing can match', async ({
  page,
}) => {
  await openLayout(page);
  const dialog = await openSettings(page);
  await dialog.getByLabel('رمز PIN جديد (4-6 أرقام)').fill('2468');
  await dialog.getByRole('button', { name: 'تفعيل PIN' }).click();
  await expect(status(dialog)).toHaveText('تم حفظ إعدادات الأمان.');

  const current = dialog.getByLabel('رمز PIN الحالي');
  await current.fill('1357');
  await dialog.getByRole('button', { name: 'إلغاء القفل' }).click();
  await expect(status(dialog)).toHaveText('رمز PIN الحالي غير صحيح؛ لم تتغير إعدادات الأمان.');
  await expect(current).toHaveValue('');
  await expect(dialog.getByText('التطبيق محمّي حاليًا برمز PIN')).toBeVisible();
  await screenshot(page, 'settings-dialog-wrong-pin.png');
  await expectNoSeriousA11yViolations(page);
  await current.fill('2468');
  await dialog.getByRole('button', { name: 'إلغاء القفل' }).click();
  await expect(status(dialog)).toHaveText('تم حفظ إعدادات الأمان.');
  await expect(dialog.getByRole('button', { name: 'تفعيل PIN' })).toBeVisible();
  expect(await page.evaluate(() => window.__QELVO_HOUSEHOLD__.getState().security)).toMatchObject({
    isPinEnabled: false,
    pinCode: '',
  });

  // Seven digits: no PIN this program writes, so nothing typed could ever match it.
  await page.evaluate(() =>
    window.__QELVO_HOUSEHOLD__
      .getState()
      .updateSecurity({ isPinEnabled: true, pinCode: '1234567' }),
  );
  await expect(
    dialog.getByText(
      'تعذرت قراءة رمز PIN المحفوظ، لذا لا يُطلب عند التشغيل. عيّن رمز PIN جديدًا لحماية التطبيق.',
    ),
  ).toBeVisible();
  await expect(dialog.getByLabel('رمز PIN الحالي')).toHaveCount(0);
  await screenshot(page, 'settings-dialog-unreadable-pin.png');
  await expectNoSeriousA11yViolations(page);
});

test('restore: a file that is not JSON, chosen twice, then a backup in two steps', async ({
  page,
}) => {
  await openLayout(page);
  const dialog = await openSettings(page);
  const notJson = {
    name: 'notes.json',
    mimeType: 'application/json',
    buffer: Buffer.from('not json'),
  };
  await fileInput(page).setInputFiles(notJson);
  await expect(status(dialog)).toHaveText(readFault);
  await expectNoSeriousA11yViolations(page);
  // The choice is cleared at once: the browser reports the same file again as a new choice.
  expect(await fileInput(page).evaluate((input) => input.files.length)).toBe(0);
  // Another message in between; the same file chosen again is a new choice.
  await dialog
    .getByRole('button', { name: 'إخفاء المبالغ المالية على الشاشة الرئيسية تلقائيًا:' })
    .click();
  await expect(status(dialog)).toHaveText('تم حفظ إعدادات الأمان.');
  await fileInput(page).setInputFiles(notJson);
  await expect(status(dialog)).toHaveText(readFault);

  const backup = await backupOfPage(page, (data) => {
    data.familyProfile.name = 'عائلة مستعادة';
  });
  await fileInput(page).setInputFiles(backup);
  const layer = page.getByRole('alertdialog', { name: 'تأكيد استعادة النسخة الاحتياطية' });
  await expect(layer.getByText('الملف: نسخة الأسرة.json')).toBeVisible();
  await screenshot(page, 'restore-step-1.png');
  await expectNoSeriousA11yViolations(page);

  await layer.getByRole('button', { name: 'متابعة إلى التأكيد' }).click();
  const word = page.locator('#replace-confirmation');
  await expect(word).toBeFocused();
  await word.fill('استعادة ');
  await expect(layer.getByRole('button', { name: 'تنفيذ دون نسخة جديدة' })).toBeDisabled();
  await word.fill('استعادة');
  await screenshot(page, 'restore-step-2.png');
  await expectNoSeriousA11yViolations(page);
  await layer.getByRole('button', { name: 'تنفيذ دون نسخة جديدة' }).click();
  await expect(layer).toHaveCount(0);
  await expect(status(dialog)).toHaveText('تمت استعادة النسخة الاحتياطية بنجاح.');
  expect(await page.evaluate(() => window.__QELVO_HOUSEHOLD__.getState().familyProfile.name)).toBe(
    'عائلة مستعادة',
  );
});

test.describe('with a save picker that the user cancels', () => {
  test.beforeEach(async ({ page }) => {
    await page.addInitScript(() => {
      window.showSaveFilePicker = async () => {
        throw new DOMException('The user aborted a request.', 'AbortError');
      };
    });
  });

  test('demonstration data: both steps, and a cancelled backup replaces nothing', async ({
    page,
  }) => {
    await openLayout(page);
    const dialog = await openSettings(page);
    await dialog.getByRole('button', { name: 'تحميل بيانات تجريبية سورية' }).click();
    const layer = page.getByRole('alertdialog', { name: 'تحميل سيناريو الليرة السورية الجديدة' });
    await expect(layer.getByText('البيانات الحالية: 3 محافظ، و0 عملية.')).toBeVisible();
    await screenshot(page, 'demo-step-1.png');
    await expectNoSeriousA11yViolations(page);

    await layer.getByRole('button', { name: 'متابعة إلى التأكيد' }).click();
    await expect(layer.getByRole('button', { name: 'تنفيذ دون نسخة جديدة' })).toHaveCount(0);
    await page.locator('#replace-confirmation').fill('استبدال');
    await layer.getByRole('button', { name: 'حفظ نسخة احتياطية ثم التنفيذ' }).click();
    await expect(layer.getByRole('alert')).toHaveText(
      'ألغي حفظ النسخة الاحتياطية؛ لم يتم استبدال أي بيانات.',
    );
    await screenshot(page, 'demo-step-2.png');
    await expectNoSeriousA11yViolations(page);
    expect(
      await page.evaluate(() => window.__QELVO_HOUSEHOLD__.getState().transactions.length),
    ).toBe(0);
  });

  test('reset: run without a backup opens first-run setup', async ({ page }) => {
    await openLayout(page);
    const dialog = await openSettings(page);
    await dialog.getByRole('button', { name: 'تصفير ومسح كافة البيانات' }).click();
    const layer = page.getByRole('alertdialog', { name: 'تأكيد تصفير بيانات العمل' });
    await layer.getByRole('button', { name: 'متابعة إلى التأكيد' }).click();
    await page.locator('#replace-confirmation').fill('تصفير');
    await layer.getByRole('button', { name: 'تنفيذ دون نسخة جديدة' }).click();
    await expect(status(dialog)).toHaveText('تم تصفير بيانات العمل.');
    await expect(page.getByRole('dialog', { name: 'أهلًا بك في Qelvora' })).toBeVisible();
  });
});

test.describe('on a narrow window', () => {
  test.use({ viewport: { width: 380, height: 600 } });

  test('the settings dialog fits and scrolls inside the window', async ({ page }) => {
    await openLayout(page);
    const dialog = await openSettings(page);
    const box = await dialog.boundingBox();
    expect(box.width).toBeLessThanOrEqual(380);
    expect(await dialog.evaluate((card) => card.scrollWidth <= card.clientWidth)).toBe(true);
    await screenshot(page, 'settings-dialog-380x600.png');
    await expectNoSeriousA11yViolations(page);
  });
});
