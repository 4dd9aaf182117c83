// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../core/testing/fakeShell';
import { channelsStore, type ChannelsState } from './channelsStore';
import { parseNewsManifest } from './newsChannel';
import { NewsDialog, refreshDoneText, refreshFailedText, refreshStatusMs } from './NewsDialog';

const emptyText =
  'قد يكون الاتصال بالإنترنت غير متاح الآن. عد لاحقًا — كلما أصدرت Trevanholm تحديثًا أو عرضًا أو تطبيقًا جديدًا سيظهر هنا مباشرة.';
const hostile = '<img src=x onerror="window.hacked=1">';

function showNews(manifest: unknown, extra: Partial<ChannelsState> = {}) {
  const parsed = parseNewsManifest(manifest)!;
  act(() =>
    channelsStore.setState({
      newsOpen: true,
      newsItems: parsed.items,
      newsUpdatedAt: parsed.updated_at,
      ...extra,
    }),
  );
}

function dialog() {
  return screen.getByRole('dialog', { name: 'أخبار Trevanholm' });
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  channelsStore.setState(channelsStore.getInitialState(), true);
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.useRealTimers();
});

describe('news dialog', () => {
  it('draws nothing while closed and closes with its own button', () => {
    render(<NewsDialog />);
    expect(screen.queryByRole('dialog')).toBeNull();
    showNews({ version: 1, items: [] });
    expect(within(dialog()).getByRole('heading', { level: 2 }).textContent).toBe(
      'أخبار Trevanholm وعروضها',
    );
    fireEvent.click(screen.getByRole('button', { name: 'إغلاق نافذة الأخبار' }));
    expect(channelsStore.getState().newsOpen).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the empty notice, without the announced-date line, for version 3 with no items', () => {
    render(<NewsDialog />);
    showNews({ version: 3, updated_at: '2026-05-01', items: [] });
    const notice = dialog().querySelector('.channel-dialog__empty')!;
    expect(Array.from(notice.children, (line) => line.textContent)).toEqual([
      '📭',
      'لا توجد أخبار محفوظة حاليًا',
      emptyText,
    ]);
    expect(dialog().querySelector('.channel-dialog__edition')).toBeNull();
    expect(dialog().textContent).not.toContain('نسخة الأخبار المحفوظة');
    expect(within(dialog()).queryAllByRole('listitem')).toEqual([]);
  });

  it('shows each item as text in manifest order, with its chip, date, body and link', () => {
    render(<NewsDialog />);
    showNews({
      version: 4,
      updated_at: '2026-05-01',
      items: [
        {
          title: 'إصدار جديد',
          tag: 'update',
          date: '2026-04-30',
          body: 'سطر أول\nسطر ثانٍ',
          link: 'https://www.trevanholm.com/latestnews/1',
        },
        { title: 'خصم الربيع', tag: 'offer' },
        { title: 'تطبيق آخر', tag: 'product' },
        { title: hostile, tag: 'Offer', body: '<b>bold</b>' },
      ],
    });
    expect(dialog().textContent).toContain('نسخة الأخبار المحفوظة — آخر تحديث معلن: 2026-05-01');
    const cards = within(dialog()).getAllByRole('listitem');
    expect(
      cards.map((card) => within(card).getByRole('heading', { level: 3 }).textContent),
    ).toEqual(['إصدار جديد', 'خصم الربيع', 'تطبيق آخر', hostile]);
    expect(cards.map((card) => card.querySelector('.channel-chip')!.textContent)).toEqual([
      'تحديث للتطبيق',
      'عرض أو خصم',
      'تطبيق جديد',
      'خبر',
    ]);
    expect(within(cards[0]).getByText('2026-04-30').getAttribute('dir')).toBe('ltr');
    expect(cards[0].querySelector('.news-dialog__body')!.textContent).toBe('سطر أول\nسطر ثانٍ');
    expect(cards.map((card) => within(card).queryAllByRole('button').length)).toEqual([1, 0, 0, 0]);
    // Text from the network never becomes markup.
    expect(dialog().querySelector('img, b')).toBeNull();
    expect(cards[3].querySelector('.news-dialog__body')!.textContent).toBe('<b>bold</b>');
  });

  it('opens an item link and the news page through the system, ignoring failures', async () => {
    const shell = installFakeShell({
      open_external: () => {
        throw 'The system could not open the link: exit code: 3';
      },
    });
    render(<NewsDialog />);
    showNews({
      version: 1,
      items: [{ title: 'خبر', link: 'https://www.trevanholm.com/latestnews/7' }],
    });
    fireEvent.click(screen.getByRole('button', { name: 'عرض التفاصيل' }));
    fireEvent.click(screen.getByRole('button', { name: 'صفحة الأخبار الكاملة' }));
    await settle();
    expect(shell.calls).toEqual([
      { name: 'open_external', args: { url: 'https://www.trevanholm.com/latestnews/7' } },
      { name: 'open_external', args: { url: 'https://www.trevanholm.com/latestnews/' } },
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    [true, refreshDoneText, 'channel-dialog__status--done'],
    [false, refreshFailedText, 'channel-dialog__status--failed'],
  ])('a refresh that answers %s shows its outcome for 2,500 ms', async (answer, text, tone) => {
    let finish!: (fetched: boolean) => void;
    const fetchNews = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    render(<NewsDialog />);
    showNews({ version: 1, items: [] }, { fetchNews });
    fireEvent.click(screen.getByRole('button', { name: 'تحديث الأخبار' }));
    expect(fetchNews).toHaveBeenCalledWith(true);
    const busy = screen.getByRole('button', { name: 'جار التحديث...' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect(busy.querySelector('.channel-dialog__spin')).not.toBeNull();

    await act(async () => finish(answer));
    const status = screen.getByRole('status');
    expect(status.textContent).toBe(text);
    expect(status.firstElementChild!.className).toContain(tone);
    expect(
      (screen.getByRole('button', { name: 'تحديث الأخبار' }) as HTMLButtonElement).disabled,
    ).toBe(false);
    act(() => vi.advanceTimersByTime(refreshStatusMs - 1));
    expect(screen.getByRole('status').textContent).toBe(text);
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('status').textContent).toBe('');
  });
});
