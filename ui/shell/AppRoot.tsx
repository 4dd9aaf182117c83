import { AppGate } from './AppGate';
import type { Registrations } from './AppLayout';
import { ExitConfirmDialog } from './ExitConfirmDialog';
import { StoreProvider } from './StoreProvider';

/**
 * The top of the component tree, with the views and overlays that the entry point registers. The
 * exit dialog sits beside the gate, so it also answers a close request during the splash and on
 * the load-error screen.
 */
export function AppRoot({ views, overlays }: Registrations) {
  return (
    <StoreProvider>
      <AppGate views={views} overlays={overlays} />
      <ExitConfirmDialog />
    </StoreProvider>
  );
}
