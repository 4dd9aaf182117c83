// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { backupInvalidMessage } from '../core/backupFile';
import { noSavePickerMessage } from '../core/fileCommands';
import { householdStore, saveFailureLeadIn } from '../core/householdStore';
import type { HouseholdSnapshot } from '../core/model';
import { hashPin, pinMatches } from '../core/pin';
import { installFakeShell, removeFakeShell, type FakeShell } from '../core/testing/fakeShell';
import { memoryStore, type MemoryStore } from '../core/testing/memoryStore';
import { OnboardingDialog } from '../shell/OnboardingDialog';
import { loadHousehold, storedTransaction } from '../shell/testing/household';
import { freshHouseholdStore } from '../shell/testing/swappableStore';
import type { NavMode } from '../shell/navMode';
import {
  backupCancelledMessage,
  backupFailedMessage,
  backupSavedMessage,
  pinRuleMessage,
  replacementBackupCancelledMessage,
  replacementDoneMessages,
  replacementFailedMessage,
  securitySavedMessage,
  SettingsDialog,
  unreadableFileMessage,
  unreadablePinNotice,
  wrongCurrentPinMessage,
} from './SettingsDialog';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(() => {
  cleanup();
  removeFakeShell();
});

const fixtures = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures');
const fixtureText = (name: string) => readFileSync(resolve(fixtures, name), 'utf8');

const title = 'الإعدادات، الأمان والنسخ الاحتياطي';
const state = () => householdStore.getState();
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const layer = () => screen.getByRole('alertdialog');
const message = () =>
  screen
    .getAllByRole('status')
    .map((line) => line.textContent)
    .join('');
const newPinField = () => screen.getByLabelText('رمز PIN جديد (4-6 أرقام)') as HTMLInputElement;
const currentPinField = () => screen.getByLabelText('رمز PIN الحالي') as HTMLInputElement;
const fileInput = () =>
  document.querySelector('.settings-dialog input[type="file"]') as HTMLInputElement;

/** Lets the chains of promises behind a click run to their end. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 50; i += 1) await Promise.resolve();
    await state()
      .waitForPendingWrites()
      .catch(() => undefined);
    for (let i = 0; i < 50; i += 1) await Promise.resolve();
  });
}

async function click(name: string) {
  fireEvent.click(button(name));
  await settle();
}

function type(field: HTMLInputElement, text: string) {
  fireEvent.change(field, { target: { value: text } });
}

async function chooseFile(file: File) {
  fireEvent.change(fileInput(), { target: { files: [file] } });
  await settle();
}

/** The JSON reader's own description of what is wrong with a text. */
function parseFault(text: string): string {
  try {
    JSON.parse(text);
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error('the text is JSON');
}

const jsonFile = (name: string, text: string) =>
  new File([text], name, { type: 'application/json' });

/** The stored PIN as the container keeps it: a hash, cheap enough for tests. */
const storedPin = (digits: string) => hashPin(digits, 1000);

function withPin(digits: string) {
  return (snapshot: HouseholdSnapshot) => {
    snapshot.security = { ...snapshot.security, isPinEnabled: true, pinCode: storedPin(digits) };
  };
}

function openDialog(props: { navMode?: NavMode; canChooseNavMode?: boolean } = {}) {
  const changeNavMode = vi.fn();
  render(
    <>
      <SettingsDialog
        navMode={props.navMode ?? 'sidebar'}
        changeNavMode={changeNavMode}
        canChooseNavMode={props.canChooseNavMode ?? true}
      />
      <OnboardingDialog />
    </>,
  );
  act(() => state().setIsSettingsOpen(true));
  return { changeNavMode };
}

/** Opens a replacement and goes to its second step. */
async function toStepTwo(opener: () => unknown) {
  await opener();
  fireEvent.click(within(layer()).getByRole('button', { name: 'متابعة إلى التأكيد' }));
}

function typeWord(word: string) {
  type(document.getElementById('replace-confirmation') as HTMLInputElement, word);
}

/** A shell whose save dialog answers `savePath` (null: the user cancels). */
function shellSaving(savePath: string | null): FakeShell {
  return installFakeShell({ save_document: () => savePath });
}

function lastSaved(backend: MemoryStore): HouseholdSnapshot {
  return backend.stored.data!;
}

describe('SettingsDialog security', () => {
  it.each([
    ['a letter among the digits', '12a4'],
    ['three digits', '123'],
    ['four Arabic-Indic digits', '١٢٣٤'],
    ['digits with a blank', '1234 '],
  ])('refuses %s and saves nothing', async (_, typed) => {
    const backend = await loadHousehold();
    openDialog();
    type(newPinField(), typed);
    await click('تفعيل PIN');
    expect(message()).toBe(pinRuleMessage);
    expect(backend.saves).toHaveLength(0);
    expect(newPinField().value).toBe(typed);
  });

  it('takes at most six characters', async () => {
    await loadHousehold();
    openDialog();
    expect(newPinField().maxLength).toBe(6);
    expect(newPinField().type).toBe('password');
  });

  it('stores a new PIN as a hash and locks only at the next start', async () => {
    const backend = await loadHousehold();
    openDialog();
    type(newPinField(), '1234');
    await click('تفعيل PIN');
    expect(message()).toBe(securitySavedMessage);
    const { security } = lastSaved(backend);
    expect(security.isPinEnabled).toBe(true);
    expect(security.pinCode).not.toBe('1234');
    expect(pinMatches('1234', security.pinCode)).toBe(true);
    expect(screen.getByText('التطبيق محمّي حاليًا برمز PIN')).toBeTruthy();
    expect(state().isLocked).toBe(false);
    expect(newPinField().value).toBe('');

    freshHouseholdStore(memoryStore(backend.stored));
    await act(() => state().initialize());
    expect(state().isLocked).toBe(true);
  });

  it.each([
    ['removing', 'إلغاء القفل', ''],
    ['replacing', 'تغيير PIN', '987654'],
  ])('%s the PIN asks for the current one first', async (_, action, newPin) => {
    const backend = await loadHousehold(withPin('2580'));
    openDialog();
    const before = lastSaved(backend).security;
    if (newPin) type(newPinField(), newPin);

    for (const wrong of ['', '2581', '25800']) {
      type(currentPinField(), wrong);
      await click(action);
      expect(message()).toBe(wrongCurrentPinMessage);
      expect(currentPinField().value).toBe('');
      expect(backend.saves).toHaveLength(0);
    }
    expect(state().security).toEqual(before);

    type(currentPinField(), '2580');
    await click(action);
    expect(message()).toBe(securitySavedMessage);
    const { security } = lastSaved(backend);
    if (newPin) {
      expect(security.isPinEnabled).toBe(true);
      expect(pinMatches(newPin, security.pinCode)).toBe(true);
      expect(pinMatches('2580', security.pinCode)).toBe(false);
    } else {
      expect(security).toMatchObject({ isPinEnabled: false, pinCode: '' });
      expect(screen.queryByText('التطبيق محمّي حاليًا برمز PIN')).toBeNull();
      expect(button('تفعيل PIN')).toBeTruthy();
    }
  });

  it('accepts the current PIN as older data kept it, in its digits', async () => {
    const backend = await loadHousehold((snapshot) => {
      snapshot.security = { ...snapshot.security, isPinEnabled: true, pinCode: '4321' };
    });
    openDialog();
    // The loaded digits are replaced by their hash at once; the same PIN still opens.
    await settle();
    type(currentPinField(), '4321');
    await click('إلغاء القفل');
    expect(message()).toBe(securitySavedMessage);
    expect(lastSaved(backend).security.pinCode).toBe('');
  });

  it('says when the stored PIN cannot be read and sets a new one without asking for it', async () => {
    const backend = await loadHousehold((snapshot) => {
      snapshot.security = { ...snapshot.security, isPinEnabled: true, pinCode: '123' };
    });
    openDialog();
    expect(screen.getByText(unreadablePinNotice)).toBeTruthy();
    expect(screen.queryByLabelText('رمز PIN الحالي')).toBeNull();
    expect(screen.queryByText('التطبيق محمّي حاليًا برمز PIN')).toBeNull();
    type(newPinField(), '13579');
    await click('تفعيل PIN');
    expect(message()).toBe(securitySavedMessage);
    expect(pinMatches('13579', lastSaved(backend).security.pinCode)).toBe(true);
    expect(state().isPinUnreadable).toBe(false);
    expect(screen.queryByText(unreadablePinNotice)).toBeNull();
    expect(screen.getByText('التطبيق محمّي حاليًا برمز PIN')).toBeTruthy();
  });

  it('switches hidden amounts, and shows a failed save in the dialog and in the banner', async () => {
    const backend = await loadHousehold();
    openDialog();
    const toggle = () => button('إخفاء المبالغ المالية على الشاشة الرئيسية تلقائيًا:');
    expect(toggle().getAttribute('aria-pressed')).toBe('false');
    await click('إخفاء المبالغ المالية على الشاشة الرئيسية تلقائيًا:');
    expect(lastSaved(backend).security.hideAmountsOnHome).toBe(true);
    expect(toggle().getAttribute('aria-pressed')).toBe('true');

    backend.failNext('save', 'database or disk is full');
    await click('إخفاء المبالغ المالية على الشاشة الرئيسية تلقائيًا:');
    expect(message()).toBe('database or disk is full');
    expect(state().actionError).toBe(saveFailureLeadIn + 'database or disk is full');
    expect(state().security.hideAmountsOnHome).toBe(true);
  });
});

describe('SettingsDialog frame and navigation mode', () => {
  it('closes only by its button, which is disabled while something runs', async () => {
    const backend = await loadHousehold();
    openDialog();
    fireEvent.keyDown(screen.getByRole('dialog', { name: title }), { key: 'Escape' });
    expect(state().isSettingsOpen).toBe(true);

    const held = backend.hold('save');
    fireEvent.click(button('إخفاء المبالغ المالية على الشاشة الرئيسية تلقائيًا:'));
    await act(() => held.reached);
    const disabled = (element: Element) => element.matches(':disabled');
    expect(disabled(button('إغلاق'))).toBe(true);
    expect(disabled(button('تحميل نسخة احتياطية'))).toBe(true);
    expect(disabled(button('تصفير ومسح كافة البيانات'))).toBe(true);
    expect(disabled(newPinField())).toBe(true);
    held.release();
    await settle();
    await click('إغلاق');
    expect(state().isSettingsOpen).toBe(false);
    expect(screen.queryByRole('dialog', { name: title })).toBeNull();
  });

  it('keeps its message across closing and reopening', async () => {
    await loadHousehold();
    openDialog();
    type(newPinField(), '12');
    await click('تفعيل PIN');
    act(() => state().setIsSettingsOpen(false));
    act(() => state().setIsSettingsOpen(true));
    expect(message()).toBe(pinRuleMessage);
    expect(newPinField().value).toBe('12');
  });

  it('marks the current navigation mode and changes it at once', async () => {
    await loadHousehold();
    const { changeNavMode } = openDialog({ navMode: 'tabs' });
    const sidebar = button('لوح جانبي مجمّع');
    const tabs = button('شريط سفلي كلاسيكي');
    expect([sidebar, tabs].map((b) => b.getAttribute('aria-pressed'))).toEqual(['false', 'true']);
    expect(
      screen.getByRole('button', { description: 'الواجهة السابقة بتبويبين أسفل النافذة' }),
    ).toBe(tabs);
    fireEvent.click(sidebar);
    expect(changeNavMode).toHaveBeenCalledWith('sidebar');
  });

  it('offers no navigation mode on the phone', async () => {
    await loadHousehold();
    openDialog({ canChooseNavMode: false });
    expect(screen.queryByText('نمط التنقّل')).toBeNull();
  });
});

describe('SettingsDialog manual backup', () => {
  it.each<[string, () => void, string]>([
    ['saved', () => shellSaving('/home/f/qelvora_backup.json'), backupSavedMessage],
    ['cancelled', () => shellSaving(null), backupCancelledMessage],
    [
      'refused by the host',
      () => installFakeShell({ save_document: () => Promise.reject('Choose a .json file') }),
      backupFailedMessage,
    ],
    ['asked in a browser without a save picker', () => undefined, noSavePickerMessage],
    ...(
      [
        ['File exists (os error 17)', 'يوجد ملف بهذا الاسم؛ اختر اسمًا آخر.'],
        ['Not a directory (os error 20)', 'جزء من المسار المختار ملف وليس مجلدًا؛ اختر مكانًا آخر.'],
        [
          'Is a directory (os error 21) at path "/home/f/b.json"',
          'المسار المختار مجلد وليس ملفًا؛ اختر ملفًا.',
        ],
        ['اختر ملفًا، لا مجلدًا', 'اختر ملفًا، لا مجلدًا.'],
      ] as const
    ).map(([text, sentence]): [string, () => void, string] => [
      `refused by the host with ${text}`,
      () => installFakeShell({ save_document: () => Promise.reject(text) }),
      `تعذر حفظ النسخة الاحتياطية: ${sentence}`,
    ]),
    [
      'refused by the host with another system error',
      () =>
        installFakeShell({
          save_document: () => Promise.reject('No space left on device (os error 28)'),
        }),
      backupFailedMessage,
    ],
  ])('%s', async (_, install, expected) => {
    await loadHousehold();
    install();
    openDialog();
    await click('تحميل نسخة احتياطية');
    expect(message()).toBe(expected);
  });

  it('saves the data committed after every pending write', async () => {
    await loadHousehold();
    const shell = shellSaving('/home/f/b.json');
    openDialog();
    void state().addTransaction(storedTransaction({ id: 'ignored' }));
    await click('تحميل نسخة احتياطية');
    const [call] = shell.calls;
    const saved = JSON.parse(call.args.content as string) as { data: HouseholdSnapshot };
    expect(saved.data.transactions).toHaveLength(1);
    expect(call.args).toMatchObject({ kind: 'json' });
    expect(call.args.defaultName).toMatch(/^qelvora_backup_\d+\.json$/);
  });
});

describe('SettingsDialog replacements', () => {
  it('shows what a reset replaces, then asks for the word exactly', async () => {
    await loadHousehold((snapshot) => {
      snapshot.transactions = [storedTransaction(), storedTransaction()];
    });
    openDialog();
    fireEvent.click(button('تصفير ومسح كافة البيانات'));
    expect(screen.getByRole('alertdialog', { name: 'تأكيد تصفير بيانات العمل' })).toBe(layer());
    expect(layer().getAttribute('aria-labelledby')).toBe('replace-title');
    const lines = Array.from(layer().querySelectorAll('p')).map((p) => p.textContent);
    expect(lines).toEqual([
      'ستُستبدل بيانات الأسرة والمحافظ والأرصدة والعمليات والالتزامات والميزانيات والتنبيهات؛ لن تُدمج مع السيناريو.',
      'البيانات الحالية: 3 محافظ، و2 عملية.',
      'ستبقى إعدادات الأمان ورمز الدخول كما هي.',
      'احفظ نسخة احتياطية للرجوع إلى بياناتك. إلغاء الحفظ يوقف الاستبدال بالكامل.',
    ]);
    fireEvent.click(within(layer()).getByRole('button', { name: 'متابعة إلى التأكيد' }));
    const word = document.getElementById('replace-confirmation') as HTMLInputElement;
    expect(document.activeElement).toBe(word);
    expect(word.autocomplete).toBe('off');
    expect(screen.getByLabelText('اكتب «تصفير» لتأكيد العملية')).toBe(word);
    const runs = () =>
      ['حفظ نسخة احتياطية ثم التنفيذ', 'تنفيذ دون نسخة جديدة'].map((name) => button(name).disabled);
    for (const typed of ['', 'تصفير ', ' تصفير', 'تصفي']) {
      typeWord(typed);
      expect(runs()).toEqual([true, true]);
    }
    typeWord('تصفير');
    expect(runs()).toEqual([false, false]);
    expect(screen.queryByRole('button', { name: 'متابعة إلى التأكيد' })).toBeNull();
  });

  it('resets without a backup, keeping the categories and the PIN', async () => {
    const backend = await loadHousehold((snapshot) => {
      withPin('2580')(snapshot);
      snapshot.categories.push({
        id: 'cat-own',
        name: 'هوايات',
        type: 'expense',
        color: '#123456',
        icon: 'Tag',
        subcategories: [],
      });
      snapshot.transactions = [storedTransaction()];
    });
    act(() => state().setIsLocked(false));
    openDialog();
    const before = lastSaved(backend);
    await toStepTwo(() => fireEvent.click(button('تصفير ومسح كافة البيانات')));
    typeWord('تصفير');
    await click('تنفيذ دون نسخة جديدة');
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(message()).toBe(replacementDoneMessages.reset);
    const after = lastSaved(backend);
    expect(after.transactions).toEqual([]);
    expect(after.categories).toEqual(before.categories);
    expect(after.security).toEqual(before.security);
    expect(state().isLocked).toBe(false);
    // The reset profile is not configured: first-run setup opens over the settings.
    expect(screen.getByRole('dialog', { name: 'أهلًا بك في Qelvora' })).toBeTruthy();
  });

  it('loads the demonstration data only after a backup, and shows the dashboard', async () => {
    const backend = await loadHousehold(withPin('2580'));
    const shell = shellSaving('/home/f/before-demo.json');
    openDialog();
    act(() => state().setCurrentView('debts', 'payable'));
    fireEvent.click(button('تحميل بيانات تجريبية سورية'));
    expect(
      screen.getByRole('alertdialog', { name: 'تحميل سيناريو الليرة السورية الجديدة' }),
    ).toBeTruthy();
    expect(
      within(layer()).getByText('17 عملية، 3 محافظ، 4 أفراد، ديون ومستحقات وجمعية وميزانيات.'),
    ).toBeTruthy();
    fireEvent.click(within(layer()).getByRole('button', { name: 'متابعة إلى التأكيد' }));
    expect(screen.queryByRole('button', { name: 'تنفيذ دون نسخة جديدة' })).toBeNull();
    typeWord('استبدال');
    await click('حفظ نسخة احتياطية ثم التنفيذ');
    expect(shell.calls.map((call) => call.name)).toEqual(['save_document']);
    expect(message()).toBe(replacementDoneMessages.demo);
    const after = lastSaved(backend);
    expect(after.transactions).toHaveLength(17);
    expect(pinMatches('2580', after.security.pinCode)).toBe(true);
    expect([state().currentView, state().viewTab]).toEqual(['dashboard', null]);
  });

  it('replaces nothing when the backup save is cancelled or fails', async () => {
    const backend = await loadHousehold((snapshot) => {
      snapshot.transactions = [storedTransaction()];
    });
    const shell = shellSaving(null);
    openDialog();
    await toStepTwo(() => fireEvent.click(button('تصفير ومسح كافة البيانات')));
    typeWord('تصفير');
    await click('حفظ نسخة احتياطية ثم التنفيذ');
    expect(within(layer()).getByRole('alert').textContent).toBe(replacementBackupCancelledMessage);
    expect(backend.saves).toHaveLength(0);
    expect(state().transactions).toHaveLength(1);

    shell.handle('save_document', () => Promise.reject('No space left on device (os error 28)'));
    await click('حفظ نسخة احتياطية ثم التنفيذ');
    expect(within(layer()).getByRole('alert').textContent).toBe(replacementFailedMessage);
    expect(backend.saves).toHaveLength(0);

    // Dropping the replacement keeps the data and the settings open.
    await click('إلغاء والاحتفاظ ببياناتي');
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByRole('dialog', { name: title })).toBeTruthy();
    expect(state().transactions).toHaveLength(1);
  });

  it('stops before anything is saved when a pending write fails', async () => {
    const backend = await loadHousehold();
    const shell = shellSaving('/home/f/b.json');
    openDialog();
    await toStepTwo(() => fireEvent.click(button('تصفير ومسح كافة البيانات')));
    typeWord('تصفير');
    backend.failNext('save', 'disk I/O error');
    void state()
      .addTransaction(storedTransaction())
      .catch(() => undefined);
    await click('حفظ نسخة احتياطية ثم التنفيذ');
    expect(within(layer()).getByRole('alert').textContent).toBe(replacementFailedMessage);
    expect(shell.calls).toHaveLength(0);
    expect(backend.saves).toHaveLength(1);
  });
});

describe('SettingsDialog restore', () => {
  const validBackup = fixtureText('backup-valid.json');

  it('in a browser reads the chosen file, and a file that is not JSON changes nothing', async () => {
    await loadHousehold();
    openDialog();
    expect(fileInput().accept).toBe('.json');
    const notJson = jsonFile('notes.json', 'not a backup');
    await chooseFile(notJson);
    expect(message()).toBe(unreadableFileMessage);
    expect(screen.queryByRole('alertdialog')).toBeNull();

    // Something else sets a message; the same file chosen again is checked again.
    await click('إخفاء المبالغ المالية على الشاشة الرئيسية تلقائيًا:');
    expect(message()).toBe(securitySavedMessage);
    await chooseFile(notJson);
    expect(message()).toBe(unreadableFileMessage);

    await chooseFile(jsonFile('old.json', '{"schemaVersion": "1", "data": {}}'));
    expect(message()).toBe(backupInvalidMessage);

    await chooseFile(jsonFile('qelvora_backup_1.json', validBackup));
    expect(message()).toBe('');
    expect(within(layer()).getByText('qelvora_backup_1.json')).toBeTruthy();
  });

  it('keeps the current PIN for a backup without security settings', async () => {
    const backend = await loadHousehold(withPin('2580'));
    openDialog();
    const pinBefore = lastSaved(backend).security.pinCode;
    await chooseFile(jsonFile('no-security.json', fixtureText('backup-missing-security.json')));
    expect(
      within(layer()).getByText('ستُستعاد إعدادات الأمان إذا كانت موجودة في النسخة.'),
    ).toBeTruthy();
    await toStepTwo(() => undefined);
    typeWord('استعادة');
    await click('تنفيذ دون نسخة جديدة');
    expect(message()).toBe(replacementDoneMessages.restore);
    expect(lastSaved(backend).security.pinCode).toBe(pinBefore);
    expect(state().security.isPinEnabled).toBe(true);
  });

  it('opens first-run setup after restoring a profile that is not configured', async () => {
    const backend = await loadHousehold();
    openDialog();
    await toStepTwo(() => chooseFile(jsonFile('b.json', validBackup)));
    typeWord('استعادة');
    await click('تنفيذ دون نسخة جديدة');
    expect(message()).toBe(replacementDoneMessages.restore);
    expect(lastSaved(backend).familyProfile.isConfigured).toBe(false);
    expect(screen.getByRole('dialog', { name: 'أهلًا بك في Qelvora' })).toBeTruthy();
    expect(screen.getByRole('dialog', { name: title })).toBeTruthy();
  });

  it('leaves the data as it was when the store refuses the restored data', async () => {
    const backend = await loadHousehold((snapshot) => {
      snapshot.transactions = [storedTransaction()];
    });
    openDialog();
    const refusal = 'INVALID_SNAPSHOT: wallets[0].icon: expected string; no data was changed';
    await toStepTwo(() => chooseFile(jsonFile('b.json', validBackup)));
    typeWord('استعادة');
    backend.failNext('save', refusal);
    await click('تنفيذ دون نسخة جديدة');
    expect(within(layer()).getByRole('alert').textContent).toBe(replacementFailedMessage);
    expect(state().actionError).toBe(saveFailureLeadIn + refusal);
    expect(state().transactions).toHaveLength(1);
    expect(backend.stored.revision).toBe(3);
  });

  it.each<[string, () => unknown, string]>([
    [
      'a file that is not JSON',
      () => ({ name: 'x.json', contents: '{"a": }' }),
      parseFault('{"a": }'),
    ],
    [
      'a host failure',
      () => {
        throw 'stream did not contain valid UTF-8';
      },
      'stream did not contain valid UTF-8',
    ],
    [
      'another system failure',
      () => {
        throw 'Permission denied (os error 13)';
      },
      'Permission denied (os error 13)',
    ],
  ])('inside the shell shows %s as it came', async (_, answer, expected) => {
    await loadHousehold();
    installFakeShell({ read_backup: answer });
    openDialog();
    await click('استعادة نسخة ملف JSON');
    expect(message()).toBe(expected);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it.each<[string, string]>([
    ['اختر ملفًا، لا مجلدًا', 'اختر ملفًا، لا مجلدًا.'],
    ['Is a directory (os error 21)', 'المسار المختار مجلد وليس ملفًا؛ اختر ملفًا.'],
    ['Not a directory (os error 20)', 'جزء من المسار المختار ملف وليس مجلدًا؛ اختر مكانًا آخر.'],
  ])('inside the shell tells %s in a sentence of its own', async (text, expected) => {
    await loadHousehold();
    installFakeShell({
      read_backup: () => {
        throw text;
      },
    });
    openDialog();
    await click('استعادة نسخة ملف JSON');
    expect(message()).toBe(expected);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('inside the shell ends quietly when the open dialog is cancelled, and opens the check', async () => {
    await loadHousehold();
    const shell = installFakeShell({ read_backup: () => null });
    openDialog();
    type(newPinField(), '1');
    await click('تفعيل PIN');
    await click('استعادة نسخة ملف JSON');
    expect(message()).toBe(pinRuleMessage);
    expect(screen.queryByRole('alertdialog')).toBeNull();

    shell.handle('read_backup', () => ({ name: 'نسخة الأسرة.json', contents: validBackup }));
    await click('استعادة نسخة ملف JSON');
    expect(message()).toBe('');
    expect(within(layer()).getByText('نسخة الأسرة.json')).toBeTruthy();
    expect(shell.calls.map((call) => call.name)).toEqual(['read_backup', 'read_backup']);
  });
});
