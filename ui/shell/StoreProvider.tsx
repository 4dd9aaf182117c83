import { useEffect, type ReactNode } from 'react';
import { householdStore } from '../core/householdStore';

/** Starts loading the household data once; the children read the state container themselves. */
export function StoreProvider({ children }: { children: ReactNode }) {
  useEffect(() => {
    // The entry point may have started the load already: a running or finished load is joined,
    // and one that failed is shown and tried again only by the error screen's retry.
    const { initializationError, initialize } = householdStore.getState();
    if (initializationError !== null) return;
    // A failure reaches the screen through the container's initialization error.
    initialize().catch(() => undefined);
  }, []);
  return children;
}
