// What the program shows: its views by id and the overlays mounted with the layout. Each view
// and each dialog of a feature folder is registered here with one line; the shell itself knows
// none of them.
import type { OverlayList, ViewTable } from '../shell/AppLayout';
import { AboutDialog } from '../shell/AboutDialog';
import { LockScreen } from '../shell/LockScreen';
import { OnboardingDialog } from '../shell/OnboardingDialog';
import { TourDialog } from '../shell/TourDialog';

/** In the order the layout tests them; exactly the current view is mounted. */
export const viewTable: ViewTable = [];

/** Mounted with the layout in this order, which is also their stacking order on equal layers. */
export const layoutOverlays: OverlayList = [
  () => <AboutDialog />,
  () => <OnboardingDialog />,
  () => <LockScreen />,
  () => <TourDialog />,
];
