// The operations that replace the household's working data at once: restoring a backup, loading
// the demonstration data and resetting. The backup check here is the interface's looser one; the
// store's full validation at the save decides the rest.
import { validateBackup } from './backupFile';
import { defaultExchangeRates, defaultWallets, legacyStorageKeys } from './defaults';
import { buildDemoDataset } from './demoData';
import type { ExchangeRate, HouseholdSnapshot, Wallet } from './model';

type Fields = Record<string, unknown>;

function isPlainObject(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The working data with the given data's top-level keys laid over it whole. A part that the given
 * data holds only under its versioned storage name replaces the current part too, instead of
 * standing beside it as a conflicting copy.
 */
function mergedData(snapshot: HouseholdSnapshot, data: Fields): Fields {
  const merged: Fields = { ...snapshot, ...data };
  for (const [key, storageName] of legacyStorageKeys) {
    if (!Object.hasOwn(data, key) && Object.hasOwn(data, storageName)) delete merged[key];
  }
  return merged;
}

/**
 * Replaces the working data by the given data, key by key; keys it lacks keep their current
 * value. Refused with the check's one message when the result is not a plausible snapshot.
 */
export function replaceWithBackupData(snapshot: HouseholdSnapshot, data: unknown): void {
  const candidate = isPlainObject(data) ? mergedData(snapshot, data) : data;
  const result = validateBackup({ schemaVersion: 1, data: candidate });
  if (!result.isValid) throw new Error(result.message);
  const target = snapshot as unknown as Fields;
  for (const [key, value] of Object.entries(result.data)) target[key] = structuredClone(value);
}

/** Restores the data of a backup file that has already passed the backup check. */
export function restoreFromBackupData(snapshot: HouseholdSnapshot, data: unknown): void {
  replaceWithBackupData(snapshot, data);
}

/**
 * Replaces everything by the demonstration data built now, but for the security settings (and
 * any extra top-level key), which stay.
 */
export function loadDemoDataset(snapshot: HouseholdSnapshot, now: Date = new Date()): void {
  replaceWithBackupData(snapshot, { ...buildDemoDataset(now), security: snapshot.security });
}

/**
 * Empties the work data and goes back to the default wallets and rates. Categories, security,
 * the base currency, the month start day and extra top-level keys stay.
 */
export function resetAllData(snapshot: HouseholdSnapshot): void {
  snapshot.transactions = [];
  snapshot.recurringExpenses = [];
  snapshot.annualExpenses = [];
  snapshot.debtsPayable = [];
  snapshot.receivables = [];
  snapshot.associations = [];
  snapshot.budgets = [];
  snapshot.reminders = [];
  snapshot.familyMembers = [];
  snapshot.wallets = structuredClone(defaultWallets) as Wallet[];
  snapshot.exchangeRates = structuredClone(defaultExchangeRates) as ExchangeRate[];
  const { baseCurrency, monthStartDay } = snapshot.familyProfile;
  snapshot.familyProfile = {
    name: '',
    primaryUser: '',
    memberCount: 1,
    baseCurrency: baseCurrency ?? 'SYP',
    monthStartDay: monthStartDay ?? 1,
    notes: '',
    isConfigured: false,
  };
}
