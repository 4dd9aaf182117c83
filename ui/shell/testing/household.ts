// A configured household for view tests: the default snapshot with a few changes, loaded into a
// fresh container over an in-memory store.
import { defaultSnapshot } from '../../core/defaults';
import { householdStore } from '../../core/householdStore';
import type { HouseholdSnapshot, Transaction } from '../../core/model';
import { memoryStore, type MemoryStore } from '../../core/testing/memoryStore';
import { testRate } from '../../core/testing/records';
import { testTransaction } from '../../core/testing/transactions';
import { freshHouseholdStore } from './swappableStore';

/** A stored transaction dated now; the fields given replace the defaults. */
export function storedTransaction(fields: Partial<Transaction> = {}): Transaction {
  return testTransaction({ date: new Date().toISOString(), ...fields });
}

/** A rate table entry of the currency at the rate; the fields given replace the defaults. */
export const storedRate = testRate;

/** Loads the household into a fresh container and answers its store. */
export async function loadHousehold(
  change: (snapshot: HouseholdSnapshot) => void = () => undefined,
): Promise<MemoryStore> {
  const snapshot = defaultSnapshot();
  snapshot.familyProfile = { ...snapshot.familyProfile, name: 'عائلة سليم', isConfigured: true };
  change(snapshot);
  const backend = memoryStore({ data: snapshot, revision: 3 });
  freshHouseholdStore(backend);
  await householdStore.getState().initialize();
  return backend;
}
