// The family view as a household describes itself in it, with the transaction log's member
// filter following its members.
import { expectNoSeriousA11yViolations } from './a11y.mjs';
import { expect, openLayout, openLayoutWithDemoData, screenshot, test } from './fixtures.mjs';

async function openView(page, label) {
  await page.locator('.sidebar').getByRole('button', { name: label, exact: true }).click();
}

/** The names the log's member filter offers, after its "all members" entry. */
async function memberFilterNames(page) {
  await openView(page, 'سجل العمليات');
  const names = await page
    .getByRole('combobox', { name: 'فرد الأسرة' })
    .locator('option')
    .allTextContents();
  await openView(page, 'أفراد الأسرة');
  return names.slice(1);
}

test('a member added, edited and deleted, followed by the log’s member filter', async ({
  page,
}) => {
  await openLayout(page);
  await openView(page, 'أفراد الأسرة');
  const view = page.getByRole('region', { name: 'إدارة الأسرة وتقارير الأفراد' });

  await view.getByRole('button', { name: 'إضافة فرد جديد للأسرة' }).click();
  const form = view.getByRole('form', { name: 'إضافة فرد جديد للأسرة' });
  await expect(form.getByRole('combobox', { name: 'صلة القرابة *' })).toHaveValue('ابن (مدرسة)');
  await form.getByRole('textbox', { name: 'الاسم الثلاثي / الكنية *' }).fill('رامي سامر الخطيب');
  await form.getByRole('textbox', { name: 'ملاحظات أو الصفة' }).fill('الصف السابع');
  await screenshot(page, 'family-member-form.png');
  await expectNoSeriousA11yViolations(page);
  await form.getByRole('button', { name: 'حفظ بيانات الفرد' }).click();
  const card = view.getByRole('article', { name: 'رامي سامر الخطيب' });
  await expect(card).toContainText('ابن (مدرسة)');
  await expect(card).toContainText('الصف السابع');
  expect(await memberFilterNames(page)).toEqual(['رامي سامر الخطيب']);

  await view
    .getByRole('article', { name: 'رامي سامر الخطيب' })
    .getByTitle('تعديل بيانات فرد')
    .click();
  const edit = view.getByRole('form', { name: 'تعديل بيانات فرد' });
  await edit.getByRole('textbox', { name: 'الاسم الثلاثي / الكنية *' }).fill('رامي الخطيب');
  await edit.getByRole('combobox', { name: 'صلة القرابة *' }).selectOption('طفل صغير');
  await expectNoSeriousA11yViolations(page);
  await edit.getByRole('button', { name: 'حفظ بيانات الفرد' }).click();
  await expect(view.getByRole('article', { name: 'رامي الخطيب' })).toContainText('طفل صغير');
  expect(await memberFilterNames(page)).toEqual(['رامي الخطيب']);

  await view.getByRole('article', { name: 'رامي الخطيب' }).getByTitle('حذف الفرد').click();
  const confirm = page.getByRole('alertdialog', { name: 'حذف فرد من الأسرة' });
  await expect(confirm).toContainText('الفرد: رامي الخطيب (طفل صغير)');
  await expect(confirm).toContainText('حركاته المسجّلة: 0');
  await screenshot(page, 'family-member-delete.png');
  await expectNoSeriousA11yViolations(page);
  await confirm.getByRole('textbox', { name: 'اكتب كلمة «احذف» للتأكيد' }).fill('احذف');
  await confirm.getByRole('button', { name: 'حذف نهائي' }).click();
  await expect(confirm).toHaveCount(0);
  await expect(view.getByRole('article')).toHaveCount(0);
  expect(await memberFilterNames(page)).toEqual([]);
});

test('the family view with the demonstration data passes axe', async ({ page }) => {
  await openLayoutWithDemoData(page);
  await openView(page, 'أفراد الأسرة');
  const view = page.getByRole('region', { name: 'إدارة الأسرة وتقارير الأفراد' });
  await expect(view.getByRole('article')).toHaveCount(4);
  await expect(view.getByRole('textbox', { name: 'اسم الأسرة' })).toHaveValue(
    'عائلة سامر — سيناريو تجريبي',
  );
  await screenshot(page, 'family-view.png');
  await expectNoSeriousA11yViolations(page);
});

test.describe('on a narrow window', () => {
  test.use({ viewport: { width: 380, height: 700 } });

  test('the family view and its member form with the demonstration data', async ({ page }) => {
    await openLayoutWithDemoData(page, 'family');
    const view = page.getByRole('region', { name: 'إدارة الأسرة وتقارير الأفراد' });
    await expect(view.getByRole('article')).toHaveCount(4);
    await screenshot(page, 'family-view-narrow.png');
    await expectNoSeriousA11yViolations(page);
    await view
      .getByRole('article', { name: 'سامر' })
      .evaluate((node) => node.scrollIntoView({ block: 'center' }));
    await screenshot(page, 'family-members-narrow.png');

    await view.getByRole('article', { name: 'هالة' }).getByTitle('تعديل بيانات فرد').click();
    await expect(view.getByRole('form', { name: 'تعديل بيانات فرد' })).toBeVisible();
    await screenshot(page, 'family-member-form-narrow.png');
    await expectNoSeriousA11yViolations(page);
  });
});
