import { AppGate } from './AppGate';
import type { Registrations } from './AppLayout';
import { ExitConfirmDialog } from './ExitConfirmDialog';
import { StoreProvider } from './StoreProvider';

/**
 * The top of the component tree, with what the entry point registers (views, overlays and the
 * channels). The exit dialog sits beside the gate, so it also answers a close request during the
 * splash and on the load-error screen.
 */
export function AppRoot(registrations: Registrations) {
  return (
    <StoreProvider>
      <AppGate {...registrations} />
      <ExitConfirmDialog />
    </StoreProvider>
  );
}
