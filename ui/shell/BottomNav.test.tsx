// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { householdStore } from '../core/householdStore';
import type { ViewId } from '../core/navigation';
import { memoryStore } from '../core/testing/memoryStore';
import { BottomNav } from './BottomNav';
import { freshHouseholdStore } from './testing/swappableStore';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

const openHelpPage = vi.hoisted(() => vi.fn<(page?: string) => Promise<void>>());
vi.mock('../core/links', async (original) => ({
  ...(await original<typeof import('../core/links')>()),
  openHelpPage,
}));

function bar(): HTMLElement {
  return document.querySelector('.bottom-nav__bar') as HTMLElement;
}

function highlighted(): string[] {
  return [
    ...document.querySelectorAll('.bottom-nav__tab--active, .bottom-nav__shortcut--active'),
  ].map((el) => el.textContent ?? '');
}

function sheet(): HTMLElement | null {
  return screen.queryByRole('dialog', { name: 'كل أقسام التطبيق' });
}

beforeEach(() => {
  freshHouseholdStore(memoryStore());
});

afterEach(cleanup);

describe('BottomNav', () => {
  it('puts the quick-add button between the two pairs of tabs, and "more" last on the phone', () => {
    render(<BottomNav variant="mobile" />);
    const names = within(bar())
      .getAllByRole('button')
      .map((button) => button.textContent || button.title);
    expect(names).toEqual([
      'الرئيسية',
      'العمليات',
      'تسجيل عملية سريعة (مصروف أو دخل)',
      'الالتزامات',
      'التقارير',
      'المزيد',
    ]);
    expect(document.querySelector('.bottom-nav__shortcuts')).toBeNull();
  });

  it('opens the commitments tab on its default tab and keeps it lit on debts and associations', () => {
    render(<BottomNav />);
    fireEvent.click(within(bar()).getByRole('button', { name: 'الالتزامات' }));
    expect(householdStore.getState()).toMatchObject({
      currentView: 'recurring',
      viewTab: 'recurring',
    });
    expect(highlighted()).toEqual(['الالتزامات']);
    fireEvent.click(screen.getByRole('button', { name: 'الديون والمستحقات' }));
    expect(householdStore.getState()).toMatchObject({ currentView: 'debts', viewTab: 'payable' });
    expect(highlighted()).toEqual(['الالتزامات', 'الديون والمستحقات']);
    fireEvent.click(screen.getByRole('button', { name: 'الجمعيات المالية' }));
    expect(highlighted()).toEqual(['الالتزامات', 'الجمعيات المالية']);
  });

  it.each<[ViewId, 'classic' | 'mobile', string[]]>([
    ['family', 'mobile', ['المزيد']],
    ['wallets', 'mobile', ['المزيد']],
    ['debts', 'mobile', ['الالتزامات']],
    ['family', 'classic', ['أفراد الأسرة']],
    ['budgets', 'classic', ['الميزانيات']],
    ['reports', 'classic', ['التقارير']],
  ])('in view %s the %s bar highlights %j', (view, variant, expected) => {
    act(() => householdStore.getState().setCurrentView(view));
    render(<BottomNav variant={variant} />);
    expect(highlighted()).toEqual(expected);
  });

  it('disables tabs, quick add, "more" and the shortcuts while saving', () => {
    const { rerender } = render(<BottomNav variant="mobile" />);
    act(() => householdStore.setState({ isSaving: true }));
    const buttons = () => [...document.querySelectorAll<HTMLButtonElement>('.bottom-nav button')];
    expect(buttons().every((button) => button.disabled)).toBe(true);
    rerender(<BottomNav variant="classic" />);
    expect(buttons()).toHaveLength(10);
    expect(buttons().every((button) => button.disabled)).toBe(true);
  });
});

describe('SectionsSheet', () => {
  function openSheet(): HTMLElement {
    fireEvent.click(screen.getByRole('button', { name: 'المزيد' }));
    return sheet() as HTMLElement;
  }

  it('lists every item, outlines the active one, and closes after a choice', () => {
    act(() => householdStore.getState().setCurrentView('budgets', 'ration'));
    render(<BottomNav variant="mobile" />);
    expect(sheet()).toBeNull();
    const dialog = openSheet();
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.querySelectorAll('.sections-sheet__item')).toHaveLength(17);
    expect(
      [...dialog.querySelectorAll('.sections-sheet__item--active')].map((el) => el.textContent),
    ).toEqual(['التموين والطاقة']);
    fireEvent.click(within(dialog).getByRole('button', { name: 'أموال للأسرة لدى الغير' }));
    expect(householdStore.getState()).toMatchObject({
      currentView: 'debts',
      viewTab: 'receivables',
    });
    expect(sheet()).toBeNull();
  });

  it('closes and leaves the view as it was when an item is chosen while saving', () => {
    render(<BottomNav variant="mobile" />);
    const dialog = openSheet();
    act(() => householdStore.setState({ isSaving: true }));
    const item = within(dialog).getByRole('button', { name: 'أفراد الأسرة' }) as HTMLButtonElement;
    expect(item.disabled).toBe(false);
    fireEvent.click(item);
    expect(sheet()).toBeNull();
    expect(householdStore.getState().currentView).toBe('dashboard');
  });

  it('opens the whole guide from the sheet and closes it', async () => {
    openHelpPage.mockRejectedValueOnce('No help page index');
    render(<BottomNav variant="mobile" />);
    const dialog = openSheet();
    const guide = within(dialog).getByRole('button', { name: 'دليل الاستخدام الشامل' });
    expect(guide.title).toBe('دليل الاستخدام الشامل — يعمل بلا إنترنت');
    await act(async () => fireEvent.click(guide));
    expect(openHelpPage).toHaveBeenCalledWith('index');
    expect(sheet()).toBeNull();
  });

  it('takes the focus when it opens, keeps Tab inside and closes on Escape', () => {
    render(<BottomNav variant="mobile" />);
    const more = screen.getByRole('button', { name: 'المزيد' });
    more.focus();
    const dialog = openSheet();
    expect(dialog.contains(document.activeElement)).toBe(true);
    const items = within(dialog).getAllByRole('button');
    items.at(-1)!.focus();
    fireEvent.keyDown(items.at(-1)!, { key: 'Tab' });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(sheet()).toBeNull();
    expect(document.activeElement).toBe(more);
  });

  it('closes from the dimmed backdrop, and a dialog item opens its dialog alone', () => {
    render(<BottomNav variant="mobile" />);
    openSheet();
    fireEvent.click(screen.getByRole('button', { name: 'إغلاق' }));
    expect(sheet()).toBeNull();
    act(() => householdStore.setState({ isAboutOpen: true }));
    fireEvent.click(within(openSheet()).getByRole('button', { name: 'أسعار الصرف والحاسبة' }));
    expect(householdStore.getState()).toMatchObject({
      isExchangeModalOpen: true,
      isAboutOpen: false,
    });
    expect(sheet()).toBeNull();
  });
});
