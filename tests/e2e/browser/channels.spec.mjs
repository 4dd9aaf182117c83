// The news dialog's states that only a manual refresh reaches: the empty notice, a refresh that
// fails and one that succeeds, each checked by axe; and its cards at a phone's width, whatever
// the words and dates of the answer.
import { expectNoSeriousA11yViolations } from './a11y.mjs';
import { expect, narrowScreenshot, openLayout, screenshot, test } from './fixtures.mjs';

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

test('news dialog at a phone width: long unbroken words and dates stay within it', async ({
  page,
  makerService,
}) => {
  await page.setViewportSize({ width: 390, height: 844 });
  const longDate = '20260530103000'.repeat(6);
  makerService.answer('/latestnews/news.json', {
    version: 3,
    updated_at: longDate,
    // Just within what the program reads.
    items: Array.from({ length: 2000 }, (_, i) => ({
      date: i === 0 ? longDate : '2026-05-30',
      title: 'W'.repeat(400),
      ...(i % 10 === 0 ? { body: 'W'.repeat(400) } : {}),
    })),
  });
  await openLayout(page);
  await page.getByTitle('أخبار Trevanholm وعروضها').click();
  const news = page.getByRole('dialog', { name: 'أخبار Trevanholm' });
  // The first 40 items, their titles cut.
  await expect(news.getByRole('listitem')).toHaveCount(40);
  await expect(news.getByRole('heading', { level: 3 }).first()).toHaveText('W'.repeat(199) + '…');
  const layout = await news.evaluate((dialog) => {
    const within = (rect, box) => rect.left >= box.left - 0.5 && rect.right <= box.right + 0.5;
    const range = document.createRange();
    const spills = (element, box) => {
      const texts = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      let count = 0;
      for (let text = texts.nextNode(); text; text = texts.nextNode()) {
        range.selectNodeContents(text);
        if ([...range.getClientRects()].some((rect) => !within(rect, box))) count += 1;
      }
      return count;
    };
    const dialogBox = dialog.getBoundingClientRect();
    const cards = [...dialog.querySelectorAll('li')];
    return {
      wideCards: cards.filter((card) => !within(card.getBoundingClientRect(), dialogBox)).length,
      spillingCards: cards.filter((card) => spills(card, card.getBoundingClientRect()) > 0).length,
      spillingTexts: spills(dialog, dialogBox),
      sideways: dialog.scrollWidth - dialog.clientWidth,
    };
  });
  expect(layout).toEqual({ wideCards: 0, spillingCards: 0, spillingTexts: 0, sideways: 0 });
  await narrowScreenshot(page, 'news-dialog-long-words-390.png');
});
