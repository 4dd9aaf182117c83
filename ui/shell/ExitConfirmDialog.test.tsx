// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapshot } from '../core/defaults';
import { householdStore } from '../core/householdStore';
import type { HouseholdSnapshot } from '../core/model';
import { hashPin } from '../core/pin';
import { removeFakeShell, type ShellCall } from '../core/testing/fakeShell';
import { memoryStore, type MemoryStore } from '../core/testing/memoryStore';
import { AppRoot } from './AppRoot';
import { ExitConfirmDialog } from './ExitConfirmDialog';
import { installLocalStorage, installWindowWidth } from './testing/pageStubs';
import { freshHouseholdStore } from './testing/swappableStore';
import { installWindowShell, type WindowShell } from './testing/windowShell';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

const choice1 = 'نسخ احتياطي للبيانات ثم إغلاق';
const choice1Busy = 'جار حفظ النسخة الاحتياطية...';
const choice2 = 'إغلاق بدون نسخة يدوية';
const choice3 = 'إلغاء والعودة للتطبيق';
const now = Date.UTC(2026, 11, 16, 10, 30, 0);

function storedSnapshot(name = 'عائلة سليم'): HouseholdSnapshot {
  const snapshot = defaultSnapshot();
  snapshot.familyProfile = { ...snapshot.familyProfile, name, isConfigured: true };
  return snapshot;
}

/** Lets the chains of settled promises behind a click or an event run to their end. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 50; i += 1) await Promise.resolve();
  });
}

/** A promise the test settles itself, for a shell call that must stay pending a while. */
function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function allCallNames(shell: WindowShell): string[] {
  return shell.calls.map((call: ShellCall) => call.name);
}

// Without the host's read of its paths, which the automatic backup of a household holding
// nothing yet asks for (its own tests at the end look at it).
function callNames(shell: WindowShell): string[] {
  return allCallNames(shell).filter((name) => name !== 'get_data_paths');
}

function autoBackupData(shell: WindowShell): HouseholdSnapshot {
  const call = shell.calls.find((entry) => entry.name === 'save_auto_backup')!;
  expect(call.args.keep).toBe(7);
  return (JSON.parse(call.args.content as string) as { data: HouseholdSnapshot }).data;
}

function button(name: string): HTMLButtonElement {
  return screen.getByRole('button', { name }) as HTMLButtonElement;
}

function dialogShown(): boolean {
  return screen.queryByRole('dialog', { name: 'تأكيد إغلاق التطبيق' }) !== null;
}

let backend: MemoryStore;

async function loadedStore(snapshot: HouseholdSnapshot = storedSnapshot()) {
  backend = memoryStore({ data: snapshot, revision: 3 });
  freshHouseholdStore(backend);
  await householdStore.getState().initialize();
}

/** Mounts the dialog, lets it register and sends the close request. */
async function openByCloseRequest(shell: WindowShell) {
  render(<ExitConfirmDialog />);
  await settle();
  expect(shell.requestClose()).toBe(true);
  await settle();
  expect(dialogShown()).toBe(true);
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(now);
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('close-request interception', () => {
  it('listens once mounted, opens on the close request and stops listening when unmounted', async () => {
    await loadedStore();
    const shell = installWindowShell();
    const { unmount } = render(<ExitConfirmDialog />);
    await settle();
    expect(shell.calls).toEqual([
      { name: 'shell:event|listen', args: { event: 'close-requested' } },
    ]);
    expect(dialogShown()).toBe(false);

    expect(shell.requestClose()).toBe(true);
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'تأكيد إغلاق التطبيق' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.textContent).toContain('هل أنت متأكد من رغبتك في إغلاق تطبيق Qelvora؟');
    expect(dialog.textContent).toContain(
      'تُحفظ نسخة تلقائية عند الخروج متى أمكن، مع الاحتفاظ بآخر 7 نسخ. النسخة اليدوية تمنحك نسخة إضافية في المكان الذي تختاره.',
    );
    expect(screen.queryByRole('alert')).toBeNull();

    unmount();
    await settle();
    expect(callNames(shell)).toEqual(['shell:event|listen', 'shell:event|unlisten']);
    // With nobody listening the host closes the window itself.
    expect(shell.requestClose()).toBe(false);
  });

  it.each([
    { name: 'choice 3', hide: () => fireEvent.click(button(choice3)) },
    { name: 'the head close button', hide: () => fireEvent.click(button('إلغاء الإغلاق')) },
    { name: 'Escape', hide: () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' }) },
  ])('$name hides the dialog and a new request opens it again', async ({ hide }) => {
    await loadedStore();
    const shell = installWindowShell();
    await openByCloseRequest(shell);
    hide();
    expect(dialogShown()).toBe(false);
    shell.requestClose();
    await settle();
    expect(dialogShown()).toBe(true);
    expect(callNames(shell)).toEqual(['shell:event|listen']);
  });

  it('removes a handler whose registration finishes after the dialog went away', async () => {
    await loadedStore();
    const registration = deferred();
    const shell = installWindowShell({ 'shell:event|listen': () => registration.promise });
    const { unmount } = render(<ExitConfirmDialog />);
    await settle();
    unmount();
    await settle();
    expect(callNames(shell)).toEqual(['shell:event|listen']);
    registration.resolve(null);
    await settle();
    expect(callNames(shell)).toEqual(['shell:event|listen', 'shell:event|unlisten']);
    expect(shell.requestClose()).toBe(false);
  });

  it('opens at once with the reason when listening fails, and its choices still close', async () => {
    await loadedStore();
    const shell = installWindowShell({
      'shell:event|listen': () => {
        throw 'Command shell:event|listen not allowed by ACL';
      },
      save_auto_backup: () => '',
    });
    render(<ExitConfirmDialog />);
    await settle();
    expect(dialogShown()).toBe(true);
    expect(screen.getByRole('alert').textContent).toBe(
      'تعذر تهيئة تأكيد الخروج: Command shell:event|listen not allowed by ACL',
    );
    fireEvent.click(button(choice2));
    await settle();
    expect(callNames(shell)).toEqual([
      'shell:event|listen',
      'save_auto_backup',
      'shell:window|destroy',
    ]);
  });

  it('answers beside the start-up gate: during the splash it opens beneath it', async () => {
    installWindowWidth(1280);
    installLocalStorage();
    backend = memoryStore({ data: storedSnapshot(), revision: 3 });
    freshHouseholdStore(backend);
    const load = backend.hold('load');
    const shell = installWindowShell({ save_auto_backup: () => '' });
    render(<AppRoot />);
    await load.reached;
    await settle();
    expect(shell.requestClose()).toBe(true);
    await settle();
    expect(document.querySelector('.splash')).not.toBeNull();
    expect(dialogShown()).toBe(true);
    expect(button(choice1).disabled).toBe(true);

    load.release();
    await settle();
    fireEvent.click(button(choice2));
    await settle();
    expect(callNames(shell)).toEqual([
      'shell:event|listen',
      'save_auto_backup',
      'shell:window|destroy',
    ]);
    vi.unstubAllGlobals();
  });

  it('never opens in a plain browser', async () => {
    await loadedStore();
    render(<ExitConfirmDialog />);
    await settle();
    expect(dialogShown()).toBe(false);
  });
});

describe('close procedure', () => {
  it('choice 2 writes the automatic backup of the committed data, seven kept, then destroys', async () => {
    await loadedStore();
    const shell = installWindowShell({
      save_auto_backup: () => '/data/Backups/qelvo_backup_1.json',
    });
    await openByCloseRequest(shell);
    fireEvent.click(button(choice2));
    await settle();
    expect(callNames(shell)).toEqual([
      'shell:event|listen',
      'save_auto_backup',
      'shell:window|destroy',
    ]);
    const content = JSON.parse(
      shell.calls.find((call) => call.name === 'save_auto_backup')!.args.content as string,
    );
    expect(content.exportedAt).toBe('2026-12-16T10:30:00.000Z');
    expect(autoBackupData(shell)).toEqual(storedSnapshot());
  });

  it('choice 1 saves a backup file first, then the automatic backup, then destroys', async () => {
    await loadedStore();
    const shell = installWindowShell({
      save_document: () => '/home/u/qelvora_backup.json',
      save_auto_backup: () => '/data/Backups/qelvo_backup_1.json',
    });
    await openByCloseRequest(shell);
    fireEvent.click(button(choice1));
    await settle();
    expect(callNames(shell)).toEqual([
      'shell:event|listen',
      'save_document',
      'save_auto_backup',
      'shell:window|destroy',
    ]);
    const document = shell.calls[1].args;
    expect(document.kind).toBe('json');
    expect(document.defaultName).toBe(`qelvora_backup_${now}.json`);
    expect(JSON.parse(document.content as string).data).toEqual(storedSnapshot());
  });

  it('choice 1 with the save dialog cancelled keeps the program open and writes nothing else', async () => {
    await loadedStore();
    const shell = installWindowShell({ save_document: () => null, save_auto_backup: () => '' });
    await openByCloseRequest(shell);
    fireEvent.click(button(choice1));
    await settle();
    expect(callNames(shell)).toEqual(['shell:event|listen', 'save_document']);
    expect(dialogShown()).toBe(true);
    expect(screen.queryByRole('alert')).toBeNull();
    for (const name of [choice1, choice2, choice3, 'إلغاء الإغلاق']) {
      expect(button(name).disabled).toBe(false);
    }
  });

  it('a failed backup file is shown and the window stays', async () => {
    await loadedStore();
    const shell = installWindowShell({
      save_document: () => {
        throw 'Permission denied (os error 13)';
      },
    });
    await openByCloseRequest(shell);
    fireEvent.click(button(choice1));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Permission denied (os error 13)');
    expect(callNames(shell)).toEqual(['shell:event|listen', 'save_document']);
  });

  it('a pending write that fails stops choice 1 only; choice 2 backs up the last committed data', async () => {
    await loadedStore();
    const shell = installWindowShell({
      save_document: () => '/home/u/b.json',
      save_auto_backup: () => '',
    });
    await openByCloseRequest(shell);
    const save = backend.hold('save');
    backend.failNext('save', 'REVISION_CONFLICT: expected 3, current 4; reload before saving');
    householdStore
      .getState()
      .updateFamilyProfile({ name: 'لن يُحفظ' })
      .catch(() => undefined);
    await save.reached;

    fireEvent.click(button(choice1));
    await settle();
    expect(button(choice1Busy).disabled).toBe(true);
    save.release();
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'REVISION_CONFLICT: expected 3, current 4; reload before saving',
    );
    expect(callNames(shell)).toEqual(['shell:event|listen']);

    const second = backend.hold('save');
    backend.failNext('save', 'REVISION_CONFLICT: expected 3, current 4; reload before saving');
    householdStore
      .getState()
      .updateFamilyProfile({ name: 'لن يُحفظ أيضًا' })
      .catch(() => undefined);
    await second.reached;
    fireEvent.click(button(choice2));
    await settle();
    // The alert was cleared when the procedure started.
    expect(screen.queryByRole('alert')).toBeNull();
    second.release();
    await settle();
    expect(callNames(shell)).toEqual([
      'shell:event|listen',
      'save_auto_backup',
      'shell:window|destroy',
    ]);
    expect(autoBackupData(shell).familyProfile.name).toBe('عائلة سليم');
  });

  it('both backups wait for a queued change and hold it', async () => {
    await loadedStore();
    const shell = installWindowShell({
      save_document: () => '/home/u/b.json',
      save_auto_backup: () => '',
    });
    await openByCloseRequest(shell);
    const save = backend.hold('save');
    void householdStore.getState().updateFamilyProfile({ name: 'عائلة سالم' });
    await save.reached;
    fireEvent.click(button(choice1));
    await settle();
    expect(callNames(shell)).toEqual(['shell:event|listen']);
    save.release();
    await settle();
    const manual = JSON.parse(shell.calls[1].args.content as string).data as HouseholdSnapshot;
    expect(manual.familyProfile.name).toBe('عائلة سالم');
    expect(autoBackupData(shell).familyProfile.name).toBe('عائلة سالم');
  });

  it('a failed automatic backup is logged and the window closes all the same', async () => {
    await loadedStore();
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const shell = installWindowShell({
      save_auto_backup: () => {
        throw 'No space left on device (os error 28)';
      },
    });
    await openByCloseRequest(shell);
    fireEvent.click(button(choice2));
    await settle();
    expect(log.mock.calls).toEqual([
      ['Automatic exit backup failed', 'No space left on device (os error 28)'],
    ]);
    expect(callNames(shell).at(-1)).toBe('shell:window|destroy');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a failed destroy is shown and the choices are enabled again', async () => {
    await loadedStore();
    const shell = installWindowShell({
      save_auto_backup: () => '',
      'shell:window|destroy': () => {
        throw 'Command shell:window|destroy not allowed by ACL';
      },
    });
    await openByCloseRequest(shell);
    fireEvent.click(button(choice2));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'Command shell:window|destroy not allowed by ACL',
    );
    expect(dialogShown()).toBe(true);
    for (const name of [choice1, choice2, choice3, 'إلغاء الإغلاق']) {
      expect(button(name).disabled).toBe(false);
    }
  });

  it('runs one procedure however often the choices are clicked meanwhile', async () => {
    await loadedStore();
    const autoBackup = deferred();
    const shell = installWindowShell({
      save_document: () => '/home/u/b.json',
      save_auto_backup: () => autoBackup.promise,
    });
    await openByCloseRequest(shell);
    fireEvent.click(button(choice2));
    fireEvent.click(button(choice2));
    await settle();
    expect(callNames(shell)).toEqual(['shell:event|listen', 'save_auto_backup']);

    // Everything is disabled and the first choice says what is happening.
    for (const name of [choice1Busy, choice2, choice3, 'إلغاء الإغلاق']) {
      expect(button(name).disabled).toBe(true);
    }
    // Disabled buttons ignore clicks; the guard must hold even when a click gets through.
    for (const name of [choice1Busy, choice2]) {
      button(name).disabled = false;
      fireEvent.click(button(name));
    }
    // Neither Escape nor a close request from the window frame hides it meanwhile.
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    shell.requestClose();
    await settle();
    expect(dialogShown()).toBe(true);
    expect(callNames(shell)).toEqual(['shell:event|listen', 'save_auto_backup']);

    autoBackup.resolve('/data/Backups/qelvo_backup_1.json');
    await settle();
    expect(callNames(shell)).toEqual([
      'shell:event|listen',
      'save_auto_backup',
      'shell:window|destroy',
    ]);
  });

  it('while the lock screen is shown choice 1 is disabled and choice 2 backs up and closes', async () => {
    const locked = storedSnapshot();
    locked.security = { ...locked.security, isPinEnabled: true, pinCode: hashPin('2468', 1000) };
    await loadedStore(locked);
    expect(householdStore.getState().isLocked).toBe(true);
    const shell = installWindowShell({ save_auto_backup: () => '' });
    await openByCloseRequest(shell);
    expect(button(choice1).disabled).toBe(true);
    fireEvent.click(button(choice2));
    await settle();
    expect(callNames(shell)).toEqual([
      'shell:event|listen',
      'save_auto_backup',
      'shell:window|destroy',
    ]);
    expect(autoBackupData(shell).security.pinCode).toBe(locked.security.pinCode);
  });

  it('after a failed load: choice 1 is disabled, choice 2 does not load again, writes no automatic backup and closes', async () => {
    backend = memoryStore({ data: storedSnapshot(), revision: 3 });
    freshHouseholdStore(backend);
    backend.failNext('load', 'DATABASE_STATE_ERROR: disk I/O error');
    await householdStore
      .getState()
      .initialize()
      .catch(() => undefined);
    expect(householdStore.getState().isInitialized).toBe(false);

    const shell = installWindowShell({ save_auto_backup: () => '' });
    await openByCloseRequest(shell);
    expect(button(choice1).disabled).toBe(true);
    fireEvent.click(button(choice2));
    await settle();
    expect(backend.loadCount).toBe(1);
    expect(callNames(shell)).toEqual(['shell:event|listen', 'shell:window|destroy']);
  });

  it.each<[string, boolean]>([
    ['the first load, still running,', false],
    ['a load retried after a failure', true],
  ])(
    'choice 2 on the splash writes no automatic backup when %s finishes during the close',
    async (_, failFirst) => {
      backend = memoryStore({ data: storedSnapshot(), revision: 3 });
      freshHouseholdStore(backend);
      if (failFirst) {
        backend.failNext('load', 'DATABASE_STATE_ERROR: disk I/O error');
        await householdStore
          .getState()
          .initialize()
          .catch(() => undefined);
      }
      const held = backend.hold('load');
      // The first load, or the error screen's retry.
      householdStore
        .getState()
        .initialize()
        .catch(() => undefined);

      const shell = installWindowShell({ save_auto_backup: () => '' });
      await openByCloseRequest(shell);
      expect(householdStore.getState().isInitialized).toBe(false);
      fireEvent.click(button(choice2));
      await held.reached;
      held.release();
      await settle();
      expect(householdStore.getState().isInitialized).toBe(true);
      expect(callNames(shell)).toEqual(['shell:event|listen', 'shell:window|destroy']);
    },
  );
});

describe('the exit backup of a household that holds nothing yet, beside backups from before', () => {
  const paths = { database: '/d/qelvo.sqlite', backups: '/d/Backups', cache: '/d/cache' };

  // Without the restore notice on screen: the close may come before it has asked the host.
  it.each<[string, Record<string, unknown>, boolean, string[]]>([
    [
      'holds nothing of its own',
      { ...paths, newDatabaseWithBackups: true },
      false,
      ['get_data_paths'],
    ],
    [
      'holds a family member',
      { ...paths, newDatabaseWithBackups: true },
      true,
      ['save_auto_backup'],
    ],
    ['is new, but no backups lie beside it', paths, false, ['get_data_paths', 'save_auto_backup']],
  ])('a household that %s', async (_, answer, addMember, calls) => {
    backend = memoryStore();
    freshHouseholdStore(backend);
    await householdStore.getState().initialize();
    const shell = installWindowShell({
      get_data_paths: () => answer,
      save_auto_backup: () => '/d/Backups/qelvo_backup_1.json',
    });
    render(<ExitConfirmDialog />);
    await settle();
    if (addMember) {
      await act(() =>
        householdStore
          .getState()
          .addFamilyMember({ name: 'سلمى', relation: 'ابنة', isActive: true }),
      );
    }
    expect(shell.requestClose()).toBe(true);
    await settle();
    fireEvent.click(button(choice2));
    await settle();
    expect(allCallNames(shell).filter((name) => name !== 'shell:event|listen')).toEqual([
      ...calls,
      'shell:window|destroy',
    ]);
  });
});
