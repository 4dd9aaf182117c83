import { useEffect, type ReactNode } from 'react';
import { householdStore } from '../core/householdStore';

/** Starts loading the household data once; the children read the state container themselves. */
export function StoreProvider({ children }: { children: ReactNode }) {
  useEffect(() => {
    // A failure reaches the screen through the container's initialization error.
    householdStore
      .getState()
      .initialize()
      .catch(() => undefined);
  }, []);
  return children;
}
