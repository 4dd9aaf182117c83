// How views read the household container and run its operations. The container itself lives in
// the core and knows nothing of React; these hooks are its only binding to the views.
import { useCallback, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { householdStore, type HouseholdState } from '../core/householdStore';

/** The whole container state, or one selected part of it; the view re-renders when it changes. */
export function useHouseholdStore(): HouseholdState;
export function useHouseholdStore<T>(selector: (state: HouseholdState) => T): T;
export function useHouseholdStore<T>(selector?: (state: HouseholdState) => T): T | HouseholdState {
  return useStore<typeof householdStore, T | HouseholdState>(
    householdStore,
    selector ?? ((state) => state),
  );
}

export interface ActionRunner {
  isBusy: boolean;
  /** Runs one job at a time for this view; a request made meanwhile is dropped. Never rejects. */
  runAction(job: () => Promise<unknown>): Promise<void>;
}

/** One running request per view; a failure goes to the container's alert banner. */
export function useActionRunner(): ActionRunner {
  // The ref guards synchronously, before React has rendered the busy state.
  const busy = useRef(false);
  const [isBusy, setIsBusy] = useState(false);

  const runAction = useCallback(async (job: () => Promise<unknown>): Promise<void> => {
    if (busy.current) return;
    busy.current = true;
    setIsBusy(true);
    try {
      await job();
    } catch (error) {
      householdStore.getState().showActionFailure(error);
    } finally {
      busy.current = false;
      setIsBusy(false);
    }
  }, []);

  return { isBusy, runAction };
}

/**
 * A view's tab, kept locally and mirrored in the container, so that a navigation item that opens
 * the view at a given tab selects it, and the tab survives leaving the view.
 */
export function useViewTab(defaultTab: string): [string, (tab: string) => void] {
  const viewTab = useHouseholdStore((state) => state.viewTab);
  const [tab, setTab] = useState<string>(() => viewTab ?? defaultTab);
  const [seenViewTab, setSeenViewTab] = useState(viewTab);

  // Follow the container only when its tab changes, not on every render.
  if (viewTab !== seenViewTab) {
    setSeenViewTab(viewTab);
    if (viewTab !== null && viewTab !== tab) setTab(viewTab);
  }

  const selectTab = useCallback((next: string) => {
    setTab(next);
    householdStore.getState().setViewTab(next);
  }, []);

  return [tab, selectTab];
}
