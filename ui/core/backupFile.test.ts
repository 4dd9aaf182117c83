import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  backupInvalidMessage,
  backupValidMessage,
  exportBackupFile,
  serializeBackup,
  validateBackup,
  writeAutomaticBackup,
} from './backupFile';
import { deepFreeze } from './deepFreeze';
import { defaultSnapshot } from './defaults';
import { noSavePickerMessage } from './fileCommands';
import type { HouseholdSnapshot } from './model';
import { installFakeShell, removeFakeShell } from './testing/fakeShell';
import { testTransaction } from './testing/transactions';

const fixedMoment = new Date(Date.UTC(2026, 7, 1, 9, 30, 0, 0));

function readText(relative: string): string {
  return readFileSync(new URL(relative, import.meta.url), 'utf8');
}
const sharedFixture = (name: string) => readText(`../../tests/fixtures/${name}`);

// Broken backups are built by editing parsed JSON freely, so the tests use an open type here.
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- any member may become anything
type Json = Record<string, any>;

/** A parsed backup of the default snapshot, changed by the given edit. */
function backupWith(edit: (data: Json, backup: Json) => void = () => undefined): Json {
  const backup: Json = JSON.parse(serializeBackup(defaultSnapshot(), fixedMoment));
  edit(backup.data, backup);
  return backup;
}

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
});

describe('serializeBackup', () => {
  it('writes the default snapshot byte for byte', () => {
    expect(serializeBackup(defaultSnapshot(), fixedMoment)).toBe(
      readText('./testing/default-backup.json'),
    );
  });

  it('writes the same bytes as the backup fixture the host reads', () => {
    const minimal = JSON.parse(sharedFixture('snapshot-minimal.json')) as HouseholdSnapshot;
    expect(serializeBackup(minimal, fixedMoment)).toBe(sharedFixture('backup-valid.json'));
  });

  it('writes numbers in their shortest form, non-finite ones as null, and escapes only what JSON needs', () => {
    const snapshot = defaultSnapshot();
    snapshot.wallets = [
      { id: 'a', name: 'قال "نعم" \\ ثم\n\u0001', currency: 'SYP', balance: 1e21, icon: 'x' },
      { id: 'b', name: '₺', currency: 'TRY', balance: 0.1 + 0.2, icon: 'x' },
      { id: 'c', name: '', currency: 'USD', balance: Number.NaN, icon: 'x' },
      { id: 'd', name: '', currency: 'USD', balance: -Infinity, icon: 'x' },
    ];
    const text = serializeBackup(snapshot, fixedMoment);
    expect(text).toContain('"name": "قال \\"نعم\\" \\\\ ثم\\n\\u0001",\n');
    expect(text).toContain('"balance": 1e+21,');
    expect(text).toContain('"balance": 0.30000000000000004,');
    expect(text.match(/"balance": null,/g)).toHaveLength(2);
    expect(text).toContain('"name": "₺",');
  });

  it('keeps extra top-level keys in their place', () => {
    const snapshot = { note: { a: 1 }, ...defaultSnapshot() } as HouseholdSnapshot;
    const parsed = JSON.parse(serializeBackup(snapshot, fixedMoment));
    expect(Object.keys(parsed)).toEqual([
      'app',
      'version',
      'developer',
      'exportedAt',
      'schemaVersion',
      'data',
    ]);
    expect(Object.keys(parsed.data).slice(0, 2)).toEqual(['note', 'familyProfile']);
  });

  it('never writes the digits of a PIN and leaves the snapshot as it was', () => {
    for (const digits of ['1234', '98765', '024680']) {
      const snapshot = defaultSnapshot();
      snapshot.security = { ...snapshot.security, isPinEnabled: true, pinCode: digits };
      deepFreeze(snapshot);
      const text = serializeBackup(snapshot, fixedMoment);
      // As a text of its own: the random salt and hash may hold the digits by chance.
      expect(text).not.toContain(`"${digits}"`);
      const written = JSON.parse(text).data.security;
      expect(written.isPinEnabled).toBe(true);
      expect(written.pinCode).not.toMatch(/^[0-9]{4,6}$/);
      expect(snapshot.security.pinCode).toBe(digits);
    }
  });

  it.each([
    ['an empty PIN', ''],
    ['a stored hash', 'pbkdf2-sha256$600000$c2FsdA$aGFzaA'],
    ['a value that is not four to six digits', '1234567'],
  ])('writes %s unchanged', (_, pinCode) => {
    const snapshot = defaultSnapshot();
    snapshot.security.pinCode = pinCode;
    expect(JSON.parse(serializeBackup(snapshot, fixedMoment)).data.security.pinCode).toBe(pinCode);
  });
});

describe('exportBackupFile', () => {
  it('saves the backup text as qelvora_backup_<milliseconds>.json and answers true', async () => {
    const shell = installFakeShell({ save_document: () => '/home/u/backup.json' });
    await expect(exportBackupFile(defaultSnapshot(), fixedMoment)).resolves.toBe(true);
    expect(shell.calls).toEqual([
      {
        name: 'save_document',
        args: {
          kind: 'json',
          content: serializeBackup(defaultSnapshot(), fixedMoment),
          defaultName: 'qelvora_backup_1785576600000.json',
        },
      },
    ]);
  });

  it('names the file after the current moment when none is given', async () => {
    const shell = installFakeShell({ save_document: () => '/home/u/backup.json' });
    const before = Date.now();
    await exportBackupFile(defaultSnapshot());
    const name = String(shell.calls[0].args.defaultName);
    expect(name).toMatch(/^qelvora_backup_[0-9]+\.json$/);
    const millis = Number(name.slice('qelvora_backup_'.length, -'.json'.length));
    expect(millis).toBeGreaterThanOrEqual(before);
    expect(millis).toBeLessThanOrEqual(Date.now());
  });

  it('answers false when the save is cancelled', async () => {
    installFakeShell({ save_document: () => null });
    await expect(exportBackupFile(defaultSnapshot(), fixedMoment)).resolves.toBe(false);
  });

  it('fails with the picker text in a browser without a save picker', async () => {
    await expect(exportBackupFile(defaultSnapshot(), fixedMoment)).rejects.toThrow(
      new Error(noSavePickerMessage),
    );
  });

  it('answers false when the browser picker is cancelled', async () => {
    vi.stubGlobal('showSaveFilePicker', async () => {
      throw new DOMException('The user aborted a request.', 'AbortError');
    });
    await expect(exportBackupFile(defaultSnapshot(), fixedMoment)).resolves.toBe(false);
  });

  it('refuses a snapshot whose text would not pass the check, before any save', async () => {
    const shell = installFakeShell({ save_document: () => '/home/u/backup.json' });
    const snapshot = defaultSnapshot();
    snapshot.wallets[1].balance = Number.NaN;
    await expect(exportBackupFile(snapshot, fixedMoment)).rejects.toThrow(
      new Error(backupInvalidMessage),
    );
    expect(shell.calls).toEqual([]);
  });

  it('passes a failed save on', async () => {
    installFakeShell({
      save_document: () => {
        throw 'No space left on device (os error 28)';
      },
    });
    await expect(exportBackupFile(defaultSnapshot(), fixedMoment)).rejects.toBe(
      'No space left on device (os error 28)',
    );
  });
});

describe('writeAutomaticBackup', () => {
  const paths = { database: '/d/qelvo.sqlite', backups: '/d/Backups', cache: '/d/cache' };
  const fresh = defaultSnapshot();
  const renamedWallet = {
    ...fresh,
    wallets: fresh.wallets.map((wallet, i) => (i === 0 ? { ...wallet, name: 'الصندوق' } : wallet)),
  };
  const withTransaction = { ...fresh, transactions: [testTransaction()] };

  // Whoever writes it (the exit, the update's install), an empty household beside backups from
  // before writes none, and asks the host only when it holds nothing of its own.
  it.each<[string, HouseholdSnapshot, Record<string, unknown>, string[]]>([
    [
      'a new household beside backups',
      fresh,
      { ...paths, newDatabaseWithBackups: true },
      ['get_data_paths'],
    ],
    ['a new household, no backups beside it', fresh, paths, ['get_data_paths', 'save_auto_backup']],
    [
      'a renamed wallet beside backups',
      renamedWallet,
      { ...paths, newDatabaseWithBackups: true },
      ['save_auto_backup'],
    ],
    [
      'a transaction beside backups',
      withTransaction,
      { ...paths, newDatabaseWithBackups: true },
      ['save_auto_backup'],
    ],
  ])('%s', async (_, snapshot, answer, calls) => {
    const shell = installFakeShell({
      get_data_paths: () => answer,
      save_auto_backup: () => '/d/Backups/qelvo_backup_1.json',
    });
    await writeAutomaticBackup(snapshot, 'failed');
    expect(shell.calls.map((call) => call.name)).toEqual(calls);
  });

  it('writes the backup when the host cannot tell its paths', async () => {
    const shell = installFakeShell({
      get_data_paths: () => {
        throw 'no paths';
      },
      save_auto_backup: () => '/d/Backups/qelvo_backup_1.json',
    });
    await writeAutomaticBackup(fresh, 'failed');
    expect(shell.calls.map((call) => call.name)).toEqual(['get_data_paths', 'save_auto_backup']);
  });
});

describe('validateBackup', () => {
  it('has the two texts', () => {
    expect(backupInvalidMessage).toBe(
      'ملف النسخة الاحتياطية غير مكتمل أو غير متوافق؛ لم تتغير البيانات الحالية.',
    );
    expect(backupValidMessage).toBe('ملف النسخة الاحتياطية صالح وجاهز للاستعادة.');
  });

  it.each<[string, Json]>([
    ['the default backup', backupWith()],
    ['a backup without security', backupWith((d) => delete d.security)],
    [
      'rates that list SYP twice and another code',
      backupWith((d) => {
        d.exchangeRates.push(
          { ...d.exchangeRates[0], id: 'rate-syp-2' },
          { id: 'r-eur', code: 'EUR', rateToSYP: 0 },
        );
      }),
    ],
    [
      'a negative transaction rate and null in fields the check does not name',
      backupWith((d) => {
        d.transactions.push({
          id: 't1',
          type: 'transfer',
          originalCurrency: 'USD',
          amount: -5,
          amountInBase: -650,
          exchangeRate: -130,
          date: null,
          walletId: null,
        });
        d.familyProfile.primaryUser = null;
        d.budgets.push({ id: 'b1', monthlyLimit: null });
      }),
    ],
    [
      'the same id in two collections',
      backupWith((d) => d.familyMembers.push({ id: 'wal-syp', name: 'x' })),
    ],
    [
      'a key and its storage name holding the same value',
      backupWith((d) => {
        d.qelvo_wallets_v1 = structuredClone(d.wallets);
      }),
    ],
    ['an envelope with only schemaVersion and data', { schemaVersion: 1, data: backupWith().data }],
  ])('accepts %s', (_, backup) => {
    const result = validateBackup(backup);
    expect(result).toMatchObject({ isValid: true, message: backupValidMessage });
  });

  it.each<[string, unknown]>([
    ['a top-level array', [backupWith()]],
    ['null', null],
    [
      'schemaVersion as the text "1"',
      backupWith((_, b) => {
        b.schemaVersion = '1';
      }),
    ],
    [
      'schemaVersion 2',
      backupWith((_, b) => {
        b.schemaVersion = 2;
      }),
    ],
    [
      'no schemaVersion',
      backupWith((_, b) => {
        delete b.schemaVersion;
      }),
    ],
    [
      'data null',
      backupWith((_, b) => {
        b.data = null;
      }),
    ],
    [
      'data an array',
      backupWith((_, b) => {
        b.data = [];
      }),
    ],
    [
      'a key and storage name whose members stand in another order',
      backupWith((d) => {
        d.qelvo_wallets_v1 = d.wallets.map((w: Json) =>
          Object.fromEntries(Object.entries(w).reverse()),
        );
      }),
    ],
    [
      'a key and storage name with different values',
      backupWith((d) => {
        d.qelvo_security_v1 = { ...d.security, hideAmountsOnHome: true };
      }),
    ],
    [
      'a profile without a text name',
      backupWith((d) => {
        d.familyProfile.name = 7;
      }),
    ],
    [
      'a missing collection',
      backupWith((d) => {
        delete d.reminders;
      }),
    ],
    [
      'a collection that is an object',
      backupWith((d) => {
        d.budgets = {};
      }),
    ],
    [
      'an element that is not an object',
      backupWith((d) => {
        d.familyMembers.push('mem-1');
      }),
    ],
    [
      'an element with a numeric id',
      backupWith((d) => {
        d.categories[0].id = 1;
      }),
    ],
    [
      'a duplicate id in one collection',
      backupWith((d) => {
        d.categories[1].id = d.categories[0].id;
      }),
    ],
    [
      'empty wallets',
      backupWith((d) => {
        d.wallets = [];
      }),
    ],
    [
      'a wallet in another currency',
      backupWith((d) => {
        d.wallets[0].currency = 'EUR';
      }),
    ],
    [
      'a wallet balance written as text',
      backupWith((d) => {
        d.wallets[0].balance = '0';
      }),
    ],
    [
      'a wallet without a name',
      backupWith((d) => {
        delete d.wallets[2].name;
      }),
    ],
    [
      'a zero USD rate',
      backupWith((d) => {
        d.exchangeRates[1].rateToSYP = 0;
      }),
    ],
    [
      'a negative TRY rate',
      backupWith((d) => {
        d.exchangeRates[2].rateToSYP = -2.8;
      }),
    ],
    [
      'no TRY rate',
      backupWith((d) => {
        d.exchangeRates.pop();
      }),
    ],
    [
      'a transaction of an unknown type',
      backupWith((d) => {
        d.transactions.push({
          id: 't1',
          type: 'gift',
          originalCurrency: 'SYP',
          amount: 1,
          amountInBase: 1,
          exchangeRate: 1,
        });
      }),
    ],
    [
      'a transaction without amountInBase',
      backupWith((d) => {
        d.transactions.push({
          id: 't1',
          type: 'income',
          originalCurrency: 'SYP',
          amount: 1,
          exchangeRate: 1,
        });
      }),
    ],
    [
      'security null',
      backupWith((d) => {
        d.security = null;
      }),
    ],
    [
      'a PIN code that is a number',
      backupWith((d) => {
        d.security.pinCode = 1234;
      }),
    ],
    [
      'a PIN flag written as text',
      backupWith((d) => {
        d.security.isPinEnabled = 'false';
      }),
    ],
  ])('refuses %s', (_, value) => {
    expect(validateBackup(value)).toEqual({ isValid: false, message: backupInvalidMessage });
  });

  it('refuses values that are not plain JSON without throwing', () => {
    const cyclic = backupWith((d) => {
      d.familyProfile.self = d.familyProfile;
      d.qelvo_family_profile_v1 = {};
    });
    const bigNumber = backupWith((d) => {
      d.wallets[0].balance = 10n;
    });
    const infinite = backupWith((d) => {
      d.transactions.push({
        id: 't',
        type: 'income',
        originalCurrency: 'SYP',
        amount: Infinity,
        amountInBase: 1,
        exchangeRate: 1,
      });
    });
    for (const value of [cyclic, bigNumber, infinite]) {
      expect(validateBackup(value)).toEqual({ isValid: false, message: backupInvalidMessage });
    }
  });

  it('folds storage names into their keys, appended after the other members', () => {
    const result = validateBackup(JSON.parse(sharedFixture('backup-legacy-names.json')));
    expect(result.isValid).toBe(true);
    if (!result.isValid) return;
    const minimal = JSON.parse(sharedFixture('snapshot-minimal.json'));
    expect(result.data).toEqual(minimal);
    expect(Object.keys(result.data)).toEqual(Object.keys(minimal));
  });

  it('keeps the key when both agree, drops the storage name and keeps other members', () => {
    const backup = backupWith((d) => {
      d.extra = [1];
      d.qelvo_reminders_v1 = [];
    });
    const result = validateBackup(backup);
    expect(result.isValid).toBe(true);
    if (!result.isValid) return;
    expect(Object.keys(result.data)).toEqual([...Object.keys(defaultSnapshot()), 'extra']);
    expect(backup.data.qelvo_reminders_v1).toEqual([]);
  });

  // Deliberate differences from the host's reading of the same files.
  it.each([
    ['a backup without security', 'backup-missing-security.json'],
    ['a key and storage name equal but for 100 written 100.0', 'backup-conflict.json'],
  ])('accepts %s, which the host refuses', (_, fixture) => {
    expect(validateBackup(JSON.parse(sharedFixture(fixture))).isValid).toBe(true);
  });

  it('refuses the file whose schemaVersion is text, as the host does', () => {
    expect(
      validateBackup(JSON.parse(sharedFixture('backup-schema-version-text.json'))).isValid,
    ).toBe(false);
  });
});
