// Backup files as the interface writes and checks them. The check here is deliberately looser
// than the host's: it guards a restore against files that are plainly not a backup, and the host
// still validates every field when the restored data is saved.
import { defaultSnapshot, legacyStorageKeys } from './defaults';
import { readBackupsBesideNewDatabase, saveAutoBackup, saveDocument } from './fileCommands';
import { hashPin, isPlainPin, withoutUnreadablePin } from './pin';
import {
  arrayCollections,
  currencies,
  type ArrayCollectionKey,
  type HouseholdSnapshot,
  type SecuritySettings,
} from './model';
import { productInfo } from './productInfo';

export const backupInvalidMessage =
  'ملف النسخة الاحتياطية غير مكتمل أو غير متوافق؛ لم تتغير البيانات الحالية.';
export const backupValidMessage = 'ملف النسخة الاحتياطية صالح وجاهز للاستعادة.';

/**
 * The data of a backup that passed the check. Only the fields the check names are proven; the
 * rest is as the file had it. A backup may hold no security settings.
 */
export type BackupData = Omit<HouseholdSnapshot, 'security'> & { security?: SecuritySettings };

export type BackupCheckResult =
  { isValid: true; message: string; data: BackupData } | { isValid: false; message: string };

type JsonObject = Record<string, unknown>;

function isPlainObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function isCurrencyText(value: unknown): boolean {
  return typeof value === 'string' && (currencies as readonly string[]).includes(value);
}

const checkedTransactionTypes: readonly string[] = ['income', 'expense', 'transfer'];

// The one place where a backup's PIN gets its stored form, so that no backup file ever holds the
// PIN's digits: a plain PIN from older data is written as its salted hash.
function backupPin(pinCode: string): string {
  return isPlainPin(pinCode) ? hashPin(pinCode) : pinCode;
}

/** The snapshot as a backup holds it: unchanged but for a plain PIN. Never changes its argument. */
function withProtectedPin(snapshot: HouseholdSnapshot): HouseholdSnapshot {
  const security: unknown = snapshot.security;
  if (!isPlainObject(security) || typeof security.pinCode !== 'string') return snapshot;
  const pinCode = backupPin(security.pinCode);
  if (pinCode === security.pinCode) return snapshot;
  return { ...snapshot, security: { ...(security as unknown as SecuritySettings), pinCode } };
}

/**
 * The backup text of a snapshot: the envelope and the data, two spaces per level, no line break
 * at the end. A number that is not finite is written as null.
 */
export function serializeBackup(snapshot: HouseholdSnapshot, now: Date = new Date()): string {
  const envelope = {
    app: `${productInfo.productNameAr} - ${productInfo.productNameEn}`,
    version: productInfo.version,
    developer: productInfo.company.nameEn,
    exportedAt: now.toISOString(),
    schemaVersion: 1,
    data: withProtectedPin(snapshot),
  };
  return JSON.stringify(envelope, null, 2);
}

// The household's own records: every collection but those a new household starts with.
const ownRecordLists = arrayCollections.filter(
  (key) => key !== 'wallets' && key !== 'exchangeRates' && key !== 'categories',
);

/** JSON text with every object's keys sorted: the same records, whatever order they were written in. */
function canonical(value: unknown): string {
  return JSON.stringify(value, (_, member: unknown) =>
    member !== null && typeof member === 'object' && !Array.isArray(member)
      ? Object.fromEntries(Object.entries(member).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : member,
  );
}

const newWallets = canonical(defaultSnapshot().wallets);

/**
 * Nothing of the household's own yet: no records, and the wallets a new household starts with
 * (the profile from first-run setup, the rates and the categories do not count).
 */
export function holdsNothingOfItsOwn(snapshot: {
  readonly [K in ArrayCollectionKey]: readonly unknown[];
}): boolean {
  return (
    ownRecordLists.every((key) => snapshot[key].length === 0) &&
    canonical(snapshot.wallets) === newWallets
  );
}

/**
 * Writes the automatic backup of the snapshot (seven kept). It never stops what comes after it:
 * a failure is only written to the console after `failureLog`. A household that holds nothing
 * of its own while this run began on a new database beside automatic backups from before (the
 * database was lost or emptied) writes none: it would push a real one out of the seven.
 */
export async function writeAutomaticBackup(
  snapshot: HouseholdSnapshot,
  failureLog: string,
): Promise<void> {
  try {
    // When the host cannot tell, the backup is written, as it always was.
    const besideBackups = holdsNothingOfItsOwn(snapshot)
      ? await readBackupsBesideNewDatabase().catch(() => null)
      : null;
    if (besideBackups !== null) return;
    await saveAutoBackup(serializeBackup(snapshot));
  } catch (failure) {
    console.error(failureLog, failure);
  }
}

/**
 * Lets the user save a backup file of the snapshot: true when saved, false when cancelled. A text
 * that would not pass the restore check is refused before anything is saved.
 */
export async function exportBackupFile(
  snapshot: HouseholdSnapshot,
  now: Date = new Date(),
): Promise<boolean> {
  const text = serializeBackup(snapshot, now);
  const check = validateBackup(JSON.parse(text));
  if (!check.isValid) throw new Error(check.message);
  const saved = await saveDocument('json', text, `qelvora_backup_${now.getTime()}.json`);
  return saved !== null;
}

/** The data with every versioned storage name folded into its key; null on a conflict. */
function foldStorageNames(data: JsonObject): JsonObject | null {
  const copy: JsonObject = { ...data };
  for (const [key, storageName] of legacyStorageKeys) {
    const hasKey = Object.hasOwn(data, key);
    const hasName = Object.hasOwn(data, storageName);
    // Compared as compact texts: numbers by value, but objects with their keys in order.
    if (hasKey && hasName && JSON.stringify(data[key]) !== JSON.stringify(data[storageName])) {
      return null;
    }
    if (!hasKey && hasName) copy[key] = data[storageName];
    delete copy[storageName];
  }
  return copy;
}

function hasUniqueTextIds(items: unknown): boolean {
  if (!Array.isArray(items)) return false;
  const seen = new Set<string>();
  for (const item of items) {
    if (!isPlainObject(item) || typeof item.id !== 'string' || seen.has(item.id)) return false;
    seen.add(item.id);
  }
  return true;
}

function isCheckedWallet(wallet: JsonObject): boolean {
  return (
    typeof wallet.name === 'string' &&
    isCurrencyText(wallet.currency) &&
    isFiniteNumber(wallet.balance)
  );
}

function isCheckedTransaction(transaction: JsonObject): boolean {
  return (
    typeof transaction.type === 'string' &&
    checkedTransactionTypes.includes(transaction.type) &&
    isCurrencyText(transaction.originalCurrency) &&
    isFiniteNumber(transaction.amount) &&
    isFiniteNumber(transaction.amountInBase) &&
    isFiniteNumber(transaction.exchangeRate)
  );
}

function checkedData(value: unknown): JsonObject | null {
  if (!isPlainObject(value) || value.schemaVersion !== 1 || !isPlainObject(value.data)) return null;
  const data = foldStorageNames(value.data);
  if (data === null) return null;

  const profile = data.familyProfile;
  if (!isPlainObject(profile) || typeof profile.name !== 'string') return null;

  if (!arrayCollections.every((key) => hasUniqueTextIds(data[key]))) return null;

  // Every element is a plain object from here on.
  const wallets = data.wallets as JsonObject[];
  if (wallets.length === 0 || !wallets.every(isCheckedWallet)) return null;

  const rates = data.exchangeRates as JsonObject[];
  const hasRate = (code: string) =>
    rates.some(
      (rate) => rate.code === code && isFiniteNumber(rate.rateToSYP) && rate.rateToSYP > 0,
    );
  if (!currencies.every(hasRate)) return null;

  if (!(data.transactions as JsonObject[]).every(isCheckedTransaction)) return null;

  if (Object.hasOwn(data, 'security')) {
    const security = data.security;
    if (
      !isPlainObject(security) ||
      typeof security.isPinEnabled !== 'boolean' ||
      typeof security.pinCode !== 'string'
    ) {
      return null;
    }
    // A restored or imported code that nothing can match would lock the family out for good.
    data.security = withoutUnreadablePin(security);
  }
  return data;
}

/**
 * Checks a parsed backup before a restore; never throws. The data of a valid result is what a
 * restore stores: the storage names folded into their keys, and a PIN that nothing can match
 * turned into no PIN.
 */
export function validateBackup(value: unknown): BackupCheckResult {
  let data: JsonObject | null;
  try {
    data = checkedData(value);
  } catch {
    // Values that are not plain JSON (cycles, big integers) cannot be a backup.
    data = null;
  }
  if (data === null) return { isValid: false, message: backupInvalidMessage };
  return { isValid: true, message: backupValidMessage, data: data as unknown as BackupData };
}
