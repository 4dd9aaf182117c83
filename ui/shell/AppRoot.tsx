import { AppGate } from './AppGate';
import { ExitConfirmDialog } from './ExitConfirmDialog';
import { StoreProvider } from './StoreProvider';

/** The top of the component tree. The exit dialog sits beside the gate, so it also answers a
 * close request during the splash and on the load-error screen. */
export function AppRoot() {
  return (
    <StoreProvider>
      <AppGate />
      <ExitConfirmDialog />
    </StoreProvider>
  );
}
