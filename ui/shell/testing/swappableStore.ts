// Shell tests need a fresh state container per case (a new first load, a failing store), while
// the shell reads the page's one container. A test file mocks the container module with
//   vi.mock('../core/householdStore', async (original) =>
//     (await import('./testing/swappableStore')).withSwappableStore(await original()));
// and calls freshHouseholdStore before each case; every reader then sees that container.
import type * as HouseholdModule from '../../core/householdStore';
import type { HouseholdStore } from '../../core/householdStore';
import type { SnapshotStore } from '../../core/snapshotStore';

let create: typeof HouseholdModule.createHouseholdStore | null = null;
let current: HouseholdStore | null = null;

function inner(): HouseholdStore {
  if (current === null) throw new Error('freshHouseholdStore was not called');
  return current;
}

const swappable: HouseholdStore = {
  getState: () => inner().getState(),
  getInitialState: () => inner().getInitialState(),
  setState: ((...args: Parameters<HouseholdStore['setState']>) =>
    inner().setState(...args)) as HouseholdStore['setState'],
  subscribe: (listener) => inner().subscribe(listener),
};

export function withSwappableStore(actual: typeof HouseholdModule): typeof HouseholdModule {
  create = actual.createHouseholdStore;
  return { ...actual, householdStore: swappable };
}

/** Makes a new container over the given snapshot store and puts it in the page's place. */
export function freshHouseholdStore(snapshotStore: SnapshotStore): HouseholdStore {
  if (create === null) throw new Error('the container module is not mocked');
  current = create(() => snapshotStore);
  return current;
}
