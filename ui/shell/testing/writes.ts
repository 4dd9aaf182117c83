// View tests wait for the writes a click queued, and for what React draws after them.
import { act } from '@testing-library/react';
import { householdStore } from '../../core/householdStore';

/** Resolves once every queued write has settled, failed ones included. */
export async function settleWrites(): Promise<void> {
  await act(async () => {
    await householdStore
      .getState()
      .waitForPendingWrites()
      .catch(() => undefined);
  });
}
