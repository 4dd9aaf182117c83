// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapshot } from '../core/defaults';
import { householdStore, saveFailureLeadIn } from '../core/householdStore';
import type { ExchangeRate, Reminder } from '../core/model';
import { formatRate } from '../core/money';
import { createStore } from 'zustand/vanilla';
import { memoryStore, type MemoryStore } from '../core/testing/memoryStore';
import { testRate } from '../core/testing/records';
import { AppHeader } from './AppHeader';
import type { ShellChannelsState } from './shellChannels';
import { freshHouseholdStore } from './testing/swappableStore';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

const openHelpPage = vi.hoisted(() => vi.fn<(page?: string) => Promise<void>>());
vi.mock('../core/links', async (original) => ({
  ...(await original<typeof import('../core/links')>()),
  openHelpPage,
}));

const hideTitle = 'إخفاء المبالغ المالية للحماية';
const showTitle = 'إظهار المبالغ المالية';

let backend: MemoryStore;

beforeEach(async () => {
  const snapshot = defaultSnapshot();
  snapshot.familyProfile = { ...snapshot.familyProfile, name: 'عائلة سليم', isConfigured: true };
  backend = memoryStore({ data: snapshot, revision: 7 });
  freshHouseholdStore(backend);
  await householdStore.getState().initialize();
  openHelpPage.mockReset();
  openHelpPage.mockResolvedValue(undefined);
});

afterEach(cleanup);

const rate = (code: ExchangeRate['code'], rateToSYP: number): ExchangeRate =>
  testRate(code, rateToSYP, { updatedAt: '2026-08-01T00:00:00.000Z' });

function reminder(id: string, isRead: boolean): Reminder {
  return {
    id,
    title: 'فاتورة الكهرباء',
    date: '2026-09-01',
    type: 'bill',
    isRead,
    isSystem: false,
  };
}

describe('rates pill', () => {
  it.each<[string, ExchangeRate[], number, number]>([
    ['the table rates', [rate('SYP', 1), rate('USD', 14500), rate('TRY', 350.25)], 14500, 350.25],
    [
      'the reference rate for a zero rate',
      [rate('SYP', 1), rate('USD', 0), rate('TRY', 3.5)],
      130,
      3.5,
    ],
    ['the reference rate for a missing entry', [rate('SYP', 1), rate('USD', 150)], 150, 2.8],
  ])('shows %s', (_, rates, usd, lira) => {
    act(() => householdStore.setState({ exchangeRates: rates }));
    render(<AppHeader />);
    const pill = screen.getByTitle('أسعار الصرف المعتمدة والتعديل اليدوي');
    expect(pill.textContent).toBe(`$ USD: ${formatRate(usd)}₺ TRY: ${formatRate(lira)}`);
    fireEvent.click(pill);
    expect(householdStore.getState().isExchangeModalOpen).toBe(true);
  });
});

describe('hide-amounts switch', () => {
  it('saves the opposite of the stored value, disabled while that runs', async () => {
    render(<AppHeader />);
    const save = backend.hold('save');
    fireEvent.click(screen.getByTitle(hideTitle));
    await act(() => save.reached);
    expect((screen.getByTitle(hideTitle) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => save.release());
    const button = screen.getByTitle(showTitle) as HTMLButtonElement;
    expect(button.disabled).toBe(false);
    expect(backend.stored.revision).toBe(8);
    expect(backend.stored.data?.security.hideAmountsOnHome).toBe(true);

    await act(async () => fireEvent.click(button));
    expect(screen.getByTitle(hideTitle)).toBeTruthy();
    expect(backend.stored.data?.security.hideAmountsOnHome).toBe(false);
    expect(backend.stored.revision).toBe(9);
  });

  it('leaves the value as it was when the save fails, and the banner says why', async () => {
    render(<AppHeader />);
    backend.failNext('save', 'disk full');
    await act(async () => fireEvent.click(screen.getByTitle(hideTitle)));
    expect((screen.getByTitle(hideTitle) as HTMLButtonElement).disabled).toBe(false);
    expect(householdStore.getState().actionError).toBe(`${saveFailureLeadIn}disk full`);
    expect(backend.stored.revision).toBe(7);
  });
});

describe('header buttons', () => {
  it('counts the unread reminders on the bell', () => {
    const bellBadge = () =>
      screen.getByTitle('الإشعارات والتذكيرات').querySelector('.app-header__badge');
    render(<AppHeader />);
    expect(bellBadge()).toBeNull();
    act(() =>
      householdStore.setState({
        reminders: [
          reminder('a', false),
          reminder('b', true),
          reminder('c', false),
          reminder('d', false),
        ],
      }),
    );
    expect(bellBadge()?.textContent).toBe('3');
    act(() => householdStore.setState({ reminders: [reminder('b', true)] }));
    expect(bellBadge()).toBeNull();
  });

  it('switches on only its own dialog flag', () => {
    render(<AppHeader />);
    act(() => householdStore.setState({ isExchangeModalOpen: true }));
    fireEvent.click(screen.getByTitle('الإعدادات والأمان'));
    fireEvent.click(screen.getByTitle('الإشعارات والتذكيرات'));
    fireEvent.click(screen.getByTitle('حول التطبيق والشركة'));
    expect(householdStore.getState()).toMatchObject({
      isSettingsOpen: true,
      isExchangeModalOpen: true,
      isRemindersOpen: true,
      isAboutOpen: true,
    });
  });

  it('opens the news and the products, with a dot on the news while some is unread', () => {
    const channels = createStore<ShellChannelsState>()(() => ({
      newsUnread: false,
      initChannels: vi.fn(),
      openNews: vi.fn(),
      openProducts: vi.fn(),
    }));
    const dot = () => screen.queryByRole('img', { name: 'أخبار جديدة' });
    render(<AppHeader channels={channels} />);
    expect(dot()).toBeNull();
    act(() => channels.setState({ newsUnread: true }));
    expect(screen.getByTitle('أخبار Trevanholm وعروضها').contains(dot())).toBe(true);

    fireEvent.click(screen.getByTitle('أخبار Trevanholm وعروضها'));
    fireEvent.click(screen.getByTitle('منتجات Trevanholm'));
    const { openNews, openProducts, initChannels } = channels.getState();
    expect(
      [openNews, openProducts, initChannels].map((action) => vi.mocked(action).mock.calls),
    ).toEqual([[[]], [[]], []]);
    act(() => channels.setState({ newsUnread: false }));
    expect(dot()).toBeNull();
  });

  it('shows the brand only when asked, with the family name', () => {
    const { rerender } = render(<AppHeader showBrand={false} />);
    expect(screen.queryByTitle('حول التطبيق والشركة المبرمجة')).toBeNull();
    rerender(<AppHeader />);
    const brand = screen.getByTitle('حول التطبيق والشركة المبرمجة');
    expect(brand.textContent).toBe('Qelvorav1.2.0عائلة سليم');
    expect(screen.getByAltText('شعار Qelvora')).toBeTruthy();
    fireEvent.click(brand);
    expect(householdStore.getState().isAboutOpen).toBe(true);
  });

  it('writes every keystroke of the search to the container', () => {
    render(<AppHeader />);
    const search = screen.getByPlaceholderText('بحث في المصاريف والديون...');
    fireEvent.change(search, { target: { value: 'كهر' } });
    expect(householdStore.getState().searchQuery).toBe('كهر');
    act(() => householdStore.getState().setSearchQuery(''));
    expect((search as HTMLInputElement).value).toBe('');
  });

  it('shows the shield while a PIN that can be matched is set, and opens the guide ignoring a failure', async () => {
    render(<AppHeader />);
    const settings = screen.getByTitle('الإعدادات والأمان');
    expect(settings.querySelector('.app-header__shield')).toBeNull();
    act(() =>
      householdStore.setState({
        security: { ...householdStore.getState().security, isPinEnabled: true },
      }),
    );
    expect(settings.querySelector('.app-header__shield')).not.toBeNull();
    act(() => householdStore.setState({ isPinUnreadable: true }));
    expect(settings.querySelector('.app-header__shield')).toBeNull();
    openHelpPage.mockRejectedValueOnce(new Error('نوع الرابط غير مسموح.'));
    await act(async () =>
      fireEvent.click(screen.getByTitle('دليل الاستخدام الشامل — يعمل بلا إنترنت')),
    );
    expect(openHelpPage).toHaveBeenCalledWith('index');
    expect(householdStore.getState().actionError).toBeNull();
  });
});
