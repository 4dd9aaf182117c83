import { useLayoutEffect } from 'react';
import { AppGate } from './AppGate';
import type { Registrations } from './AppLayout';
import { ExitConfirmDialog } from './ExitConfirmDialog';
import { keepMarksInPlace } from './marksInPlace';
import { StoreProvider } from './StoreProvider';

/**
 * The top of the component tree, with what the entry point registers (views, overlays and the
 * channels). The exit dialog sits beside the gate, so it also answers a close request during the
 * splash and on the load-error screen. Every text of the page is drawn with its marks in place.
 */
export function AppRoot(registrations: Registrations) {
  // Before the first paint, and over the whole body, where the dialogs are drawn too.
  useLayoutEffect(() => keepMarksInPlace(document.body), []);
  return (
    <StoreProvider>
      <AppGate {...registrations} />
      <ExitConfirmDialog />
    </StoreProvider>
  );
}
