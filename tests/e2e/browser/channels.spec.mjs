// The news dialog's states that only a manual refresh reaches: the empty notice, a refresh that
// fails and one that succeeds, each checked by axe.
import { expectNoSeriousA11yViolations } from './a11y.mjs';
import { expect, openLayout, screenshot, test } from './fixtures.mjs';

const refreshFailed =
  'تعذر جلب آخر الأخبار — قد يكون الاتصال بالإنترنت غير متاح. تُعرض أعلاه آخر نسخة محفوظة.';

test('news dialog: the empty notice, then a refresh that fails and one that works', async ({
  page,
  makerService,
}) => {
  // The outcome of a refresh stays 2,500 ms; the page's timers of that length are held, so that
  // it stays while axe checks it (axe needs the other timers, so the clock cannot stand still).
  await page.addInitScript(() => {
    const setTimer = window.setTimeout;
    window.setTimeout = (handler, delay, ...rest) =>
      delay === 2500 ? 0 : setTimer(handler, delay, ...rest);
  });
  await openLayout(page);
  await page.getByTitle('أخبار Trevanholm وعروضها').click();
  const news = page.getByRole('dialog', { name: 'أخبار Trevanholm' });
  await expect(news.getByText('لا توجد أخبار محفوظة حاليًا')).toBeVisible();
  await expectNoSeriousA11yViolations(page);

  // The service answers 204 with no body: not a manifest, so the refresh fails.
  const refresh = news.getByRole('button', { name: 'تحديث الأخبار' });
  await refresh.click();
  await expect(news.getByRole('status')).toHaveText(refreshFailed);
  await expect(news.getByRole('listitem')).toHaveCount(0);
  await screenshot(page, 'news-dialog-refresh-failed.png');
  await expectNoSeriousA11yViolations(page);

  makerService.answer('/latestnews/news.json', {
    version: 2,
    updated_at: '2026-09-05',
    items: [{ tag: 'offer', date: '2026-09-04', title: 'خصم على الاشتراك السنوي' }],
  });
  await refresh.click();
  await expect(news.getByRole('status')).toHaveText('تم جلب آخر الأخبار بنجاح.');
  await expect(news.getByRole('listitem')).toHaveText([
    'عرض أو خصم2026-09-04خصم على الاشتراك السنوي',
  ]);
  await expect(news.getByText('نسخة الأخبار المحفوظة — آخر تحديث معلن: 2026-09-05')).toBeVisible();
  await screenshot(page, 'news-dialog-refreshed.png');
  await expectNoSeriousA11yViolations(page);
});
