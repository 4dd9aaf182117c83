// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { householdStore } from '../core/householdStore';
import { navGroups } from '../core/navigation';
import { memoryStore } from '../core/testing/memoryStore';
import { Sidebar } from './Sidebar';
import { runNavAction } from './useNavAction';
import { freshHouseholdStore } from './testing/swappableStore';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

const dialogFlags = [
  'isSettingsOpen',
  'isExchangeModalOpen',
  'isAboutOpen',
  'isRemindersOpen',
] as const;

function openFlags(): string[] {
  const state = householdStore.getState();
  return dialogFlags.filter((flag) => state[flag]);
}

function currentItems(): string[] {
  return [...document.querySelectorAll('.sidebar [aria-current="page"]')].map(
    (el) => el.textContent ?? '',
  );
}

beforeEach(() => {
  freshHouseholdStore(memoryStore());
});

afterEach(cleanup);

describe('Sidebar', () => {
  it('lists the four groups and seventeen items in order', () => {
    render(<Sidebar />);
    const titles = [...document.querySelectorAll('.sidebar__group-title')].map(
      (el) => el.textContent,
    );
    expect(titles).toEqual(['المتابعة اليومية', 'المالية', 'الأسرة', 'النظام']);
    const labels = [...document.querySelectorAll('.sidebar-item')].map((el) => el.textContent);
    expect(labels).toEqual(navGroups.flatMap((group) => group.items.map((item) => item.label)));
    expect(labels).toHaveLength(17);
    expect(screen.getByText('Trevanholm · الإصدار 1.2.0')).toBeTruthy();
  });

  it('marks only the item of the current tab and moves the tab when another is chosen', () => {
    act(() => householdStore.getState().setCurrentView('budgets', 'allocator'));
    render(<Sidebar />);
    expect(currentItems()).toEqual(['موزّع الدخل (60/20)']);
    fireEvent.click(screen.getByRole('button', { name: 'الميزانية العامة' }));
    expect(householdStore.getState()).toMatchObject({ currentView: 'budgets', viewTab: 'overall' });
    expect(currentItems()).toEqual(['الميزانية العامة']);
    fireEvent.click(screen.getByRole('button', { name: 'المصاريف الدورية' }));
    expect(householdStore.getState()).toMatchObject({
      currentView: 'recurring',
      viewTab: 'recurring',
    });
    act(() => householdStore.getState().setViewTab('annual'));
    expect(currentItems()).toEqual(['السنوية والموسمية']);
  });

  it('opens one navigation dialog alone and never marks a dialog item', () => {
    render(<Sidebar />);
    act(() => householdStore.setState({ isExchangeModalOpen: true, isRemindersOpen: true }));
    fireEvent.click(screen.getByRole('button', { name: 'الإعدادات والأمان' }));
    expect(openFlags()).toEqual(['isSettingsOpen']);
    fireEvent.click(screen.getByTitle('حول التطبيق والشركة المبرمجة'));
    expect(openFlags()).toEqual(['isAboutOpen']);
    expect(currentItems()).toEqual(['الرئيسية']);
  });

  it('disables the items and quick add while saving', () => {
    render(<Sidebar />);
    act(() => householdStore.setState({ isSaving: true }));
    const nav = document.querySelector('.sidebar__nav') as HTMLElement;
    const items = within(nav).getAllByRole('button');
    expect(items).toHaveLength(17);
    expect(items.every((item) => (item as HTMLButtonElement).disabled)).toBe(true);
    expect(
      (screen.getByTitle('تسجيل عملية سريعة (مصروف أو دخل)') as HTMLButtonElement).disabled,
    ).toBe(true);
    act(() => householdStore.setState({ isSaving: false }));
    fireEvent.click(screen.getByTitle('تسجيل عملية سريعة (مصروف أو دخل)'));
    expect(householdStore.getState().isQuickAddOpen).toBe(true);
  });
});

describe('running a navigation action', () => {
  it('leaves only the named dialog open, whatever was open before', () => {
    for (const modal of ['exchange', 'reminders', 'settings', 'about'] as const) {
      householdStore.setState({
        isSettingsOpen: true,
        isExchangeModalOpen: true,
        isAboutOpen: true,
        isRemindersOpen: true,
      });
      runNavAction({ kind: 'modal', modal });
      const expected = {
        exchange: 'isExchangeModalOpen',
        reminders: 'isRemindersOpen',
        settings: 'isSettingsOpen',
        about: 'isAboutOpen',
      }[modal];
      expect(openFlags()).toEqual([expected]);
    }
  });

  it('opens a view at its default tab, and is ignored while saving', () => {
    runNavAction({ kind: 'view', view: 'debts' });
    expect(householdStore.getState()).toMatchObject({ currentView: 'debts', viewTab: 'payable' });
    householdStore.setState({ isSaving: true });
    runNavAction({ kind: 'view', view: 'wallets' });
    expect(householdStore.getState()).toMatchObject({ currentView: 'debts', viewTab: 'payable' });
  });
});
