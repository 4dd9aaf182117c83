// What the program shows: its views by id and the overlays mounted with the layout. Each view
// and each dialog of a feature folder is registered here with one line; the shell itself knows
// none of them.
import { type ComponentType, useEffect, useState } from 'react';
import { BudgetsView } from '../budgets/BudgetsView';
import { AboutChannelBox } from '../channels/AboutChannelBox';
import { channelsStore } from '../channels/channelsStore';
import { NewsDialog } from '../channels/NewsDialog';
import { ProductsDialog } from '../channels/ProductsDialog';
import { UpdateBanner } from '../channels/UpdateBanner';
import { UpdateDialog } from '../channels/UpdateDialog';
import { AssociationsView } from '../commitments/AssociationsView';
import { DebtsView } from '../commitments/DebtsView';
import { ObligationsView } from '../commitments/ObligationsView';
import { RemindersDialog } from '../commitments/RemindersDialog';
import { afterDataShown } from '../core/pageTiming';
import { DashboardView } from '../dashboard/DashboardView';
import { FamilyView } from '../family/FamilyView';
import { EditTransactionDialog } from '../ledger/EditTransactionDialog';
import { QuickAddDialog } from '../ledger/QuickAddDialog';
import { TransactionsView } from '../ledger/TransactionsView';
import { SettingsDialog } from '../settings/SettingsDialog';
import type { BannerList, OverlayList, ViewTable } from '../shell/AppLayout';
import type { ShellChannels } from '../shell/shellChannels';
import { AboutDialog } from '../shell/AboutDialog';
import { LockScreen } from '../shell/LockScreen';
import { OnboardingDialog } from '../shell/OnboardingDialog';
import { TourDialog } from '../shell/TourDialog';
import { ExchangeRatesDialog } from '../wallets/ExchangeRatesDialog';
import { WalletsView } from '../wallets/WalletsView';

// The reports and their charts are nearly half of the program's script, and the start needs
// neither: they load a second after the household is on screen (or when first asked for), so
// that the start parses less and its first frames are not held up.
let reportsView: ComponentType | null = null;
const loadReports = () =>
  import('../reports/ReportsView').then((loaded) => (reportsView = loaded.ReportsView));
afterDataShown(() => setTimeout(() => void loadReports().catch(() => undefined), 1000));

function ReportsView() {
  const [View, setView] = useState<ComponentType | null>(() => reportsView);
  useEffect(() => {
    if (View) return;
    let live = true;
    loadReports().then(
      (loaded) => live && setView(() => loaded),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [View]);
  return View ? <View /> : null;
}

/** In the order the layout tests them; exactly the current view is mounted. */
export const viewTable: ViewTable = [
  ['dashboard', DashboardView],
  ['transactions', TransactionsView],
  ['recurring', ObligationsView],
  ['debts', DebtsView],
  ['associations', AssociationsView],
  ['budgets', BudgetsView],
  ['reports', ReportsView],
  ['family', FamilyView],
  ['wallets', WalletsView],
];

/** Mounted with the layout in this order, which is also their stacking order on equal layers. */
export const layoutOverlays: OverlayList = [
  () => <QuickAddDialog />,
  () => <EditTransactionDialog />,
  () => <ExchangeRatesDialog />,
  () => <RemindersDialog />,
  (controls) => <SettingsDialog {...controls} />,
  () => <AboutDialog channelBox={<AboutChannelBox />} />,
  () => <OnboardingDialog />,
  () => <LockScreen />,
  () => <NewsDialog />,
  () => <ProductsDialog />,
  () => <UpdateDialog />,
  () => <TourDialog />,
];

/** Under the header, after the shell's own banners. */
export const layoutBanners: BannerList = [() => <UpdateBanner />];

/** The maker's news and products, for the header and the start of the layout. */
export const channels: ShellChannels = channelsStore;
