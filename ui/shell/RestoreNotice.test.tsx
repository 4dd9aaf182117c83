// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapshot } from '../core/defaults';
import { householdStore } from '../core/householdStore';
import { installFakeShell, removeFakeShell, type FakeShell } from '../core/testing/fakeShell';
import { memoryStore } from '../core/testing/memoryStore';
import { RestoreNotice } from './RestoreNotice';
import { freshHouseholdStore } from './testing/swappableStore';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

const backups = '/home/u/.local/share/com.trevanholm.qelvora/Backups';
const paths = { database: '/d/qelvo.sqlite', backups, cache: '/d/cache' };
const noticeText =
  'بدأ البرنامج بقاعدة بيانات جديدة فارغة، وفي مجلد النسخ الاحتياطية التلقائية نسخ من بياناتك ' +
  `السابقة: ${backups}. لاستعادة إحداها افتح الإعدادات واختر «استعادة نسخة ملف JSON».`;

async function settle() {
  await act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });
}

/** A household loaded from a new database: the defaults are saved at once. */
async function household() {
  freshHouseholdStore(memoryStore());
  await householdStore.getState().initialize();
}

function shellWith(answer: Record<string, unknown>): FakeShell {
  return installFakeShell({ get_data_paths: () => answer });
}

function notice(): HTMLElement | null {
  return document.querySelector('.restore-notice');
}

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
});

describe('the notice of a new database beside automatic backups', () => {
  it('points to the restore in settings, opens them, and can be put away', async () => {
    await household();
    shellWith({ ...paths, newDatabaseWithBackups: true });
    render(<RestoreNotice />);
    await settle();
    expect(screen.getByRole('status').textContent).toBe(noticeText);

    fireEvent.click(screen.getByRole('button', { name: 'فتح الإعدادات' }));
    expect(householdStore.getState().isSettingsOpen).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'إخفاء إشعار الاستعادة' }));
    expect(notice()).toBeNull();
  });

  it('stays through first-run setup and goes once the household holds something of its own', async () => {
    await household();
    shellWith({ ...paths, newDatabaseWithBackups: true });
    render(<RestoreNotice />);
    await settle();
    await act(() =>
      householdStore.getState().updateFamilyProfile({ name: 'عائلة سليم', isConfigured: true }),
    );
    await act(() => householdStore.getState().updateSecurity({ hideAmountsOnHome: true }));
    expect(notice()).not.toBeNull();
    await act(() =>
      householdStore.getState().addFamilyMember({ name: 'سلمى', relation: 'ابنة', isActive: true }),
    );
    expect(notice()).toBeNull();
  });

  it('counts the new wallets as new whatever order their members were stored in', async () => {
    const stored = defaultSnapshot();
    stored.wallets = stored.wallets.map(
      (wallet) => Object.fromEntries(Object.entries(wallet).reverse()) as typeof wallet,
    );
    freshHouseholdStore(memoryStore({ data: stored, revision: 2 }));
    await householdStore.getState().initialize();
    shellWith({ ...paths, newDatabaseWithBackups: true });
    render(<RestoreNotice />);
    await settle();
    expect(notice()).not.toBeNull();
  });

  it('goes once a wallet differs from those a new household starts with', async () => {
    await household();
    shellWith({ ...paths, newDatabaseWithBackups: true });
    render(<RestoreNotice />);
    await settle();
    const [first] = householdStore.getState().wallets;
    await act(() => householdStore.getState().updateWallet(first.id, { balance: 5000 }));
    expect(notice()).toBeNull();
  });

  it.each<[string, Record<string, unknown> | null]>([
    ['the host says nothing of backups', paths],
    ['outside the desktop shell', null],
  ])('is not shown when %s', async (_, answer) => {
    await household();
    const shell = answer === null ? null : shellWith(answer);
    render(<RestoreNotice />);
    await settle();
    expect(notice()).toBeNull();
    if (shell === null) expect(householdStore.getState().isSettingsOpen).toBe(false);
  });

  it('is not shown when the host cannot be asked', async () => {
    await household();
    installFakeShell({});
    render(<RestoreNotice />);
    await settle();
    expect(notice()).toBeNull();
  });
});
