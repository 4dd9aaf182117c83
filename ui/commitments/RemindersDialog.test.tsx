// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { householdStore } from '../core/householdStore';
import type { Reminder } from '../core/model';
import { AppHeader } from '../shell/AppHeader';
import { loadHousehold } from '../shell/testing/household';
import { RemindersDialog } from './RemindersDialog';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(cleanup);

const state = () => householdStore.getState();

function reminder(id: string, fields: Partial<Reminder> = {}): Reminder {
  return {
    id,
    title: `تذكير ${id}`,
    date: '2026-08-10T09:05:00.000Z',
    type: 'bill',
    isRead: false,
    isSystem: true,
    ...fields,
  };
}

async function show(reminders: Reminder[]) {
  const backend = await loadHousehold((snapshot) => {
    snapshot.reminders = reminders;
  });
  render(
    <>
      <AppHeader />
      <RemindersDialog />
    </>,
  );
  return backend;
}

const dialog = () => screen.getByRole('dialog', { name: 'التنبيهات والإشعارات المحلية' });
const items = () => Array.from(dialog().querySelectorAll('li'));
const badge = () => document.querySelector('.app-header__badge')?.textContent ?? null;

describe('RemindersDialog', () => {
  it('opens from the bell and lists the reminders newest first with their local time', async () => {
    await show([
      reminder('rem-a', { title: 'موعد شحن الخطوط', date: '2026-08-13' }),
      reminder('rem-b', { title: 'تحصيل المتبقي', isRead: true, date: '2026-08-01T12:00:00' }),
    ]);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByTitle('الإشعارات والتذكيرات'));
    expect(
      items().map((item) => [
        item.querySelector('.reminder__title')!.textContent,
        item.querySelector('.reminder__date')!.textContent,
        item.className,
        within(item).queryAllByRole('button').length,
      ]),
    ).toEqual([
      ['موعد شحن الخطوط', '13/08/2026 00:00', 'reminder reminder--unread', 1],
      ['تحصيل المتبقي', '01/08/2026 12:00', 'reminder reminder--read', 0],
    ]);
  });

  it('marks one reminder read: its button goes, it is dimmed and the badge falls by one', async () => {
    const backend = await show([reminder('rem-a'), reminder('rem-b'), reminder('rem-c')]);
    act(() => state().setIsRemindersOpen(true));
    expect(badge()).toBe('3');
    const mark = within(items()[1]).getByRole('button', { name: 'تعليم كمقروء' });
    mark.focus();
    fireEvent.click(mark);
    await act(async () => state().waitForPendingWrites());
    expect(backend.stored.data!.reminders.map((r) => r.isRead)).toEqual([false, true, false]);
    expect(items()[1].className).toBe('reminder reminder--read');
    expect(within(items()[1]).queryByRole('button')).toBeNull();
    expect(badge()).toBe('2');
    // The keyboard stays in the dialog, on the next unread reminder.
    expect(document.activeElement).toBe(within(items()[2]).getByRole('button'));
  });

  it('keeps the close button disabled while a mark is being saved', async () => {
    const backend = await show([reminder('rem-a')]);
    act(() => state().setIsRemindersOpen(true));
    const held = backend.hold('save');
    fireEvent.click(screen.getByRole('button', { name: 'تعليم كمقروء' }));
    await act(() => held.reached);
    const close = within(dialog()).getByRole('button', { name: 'إغلاق' }) as HTMLButtonElement;
    expect(close.disabled).toBe(true);
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    expect(state().isRemindersOpen).toBe(true);
    await act(async () => {
      held.release();
      await state().waitForPendingWrites();
    });
    fireEvent.click(close);
    expect(state().isRemindersOpen).toBe(false);
    expect(badge()).toBeNull();
  });

  it('says so when there are no reminders', async () => {
    await show([]);
    act(() => state().setIsRemindersOpen(true));
    expect(within(dialog()).getByText('لا توجد إشعارات جديدة حاليًا.')).toBeTruthy();
    expect(
      within(dialog()).getByRole('button', { name: 'دليل قسم الإشعارات والتذكيرات' }),
    ).toBeTruthy();
  });
});
