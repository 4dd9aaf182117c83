import {
  Banknote,
  CalendarDays,
  ChartColumn,
  Coins,
  CreditCard,
  House,
  LayoutGrid,
  Plus,
  Receipt,
  Users,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import { useState } from 'react';
import { householdStore } from '../core/householdStore';
import type { ViewId } from '../core/navigation';
import { SectionsSheet } from './SectionsSheet';
import { quickAddTooltip } from './Sidebar';
import { useHouseholdStore } from './hooks';
import './BottomNav.css';

export interface BottomNavTab {
  id: ViewId;
  label: string;
  icon: LucideIcon;
  /** The views for which this tab shows as the current one. */
  covers: readonly ViewId[];
}

export const bottomNavTabs: readonly BottomNavTab[] = Object.freeze([
  { id: 'dashboard', label: 'الرئيسية', icon: House, covers: ['dashboard'] },
  { id: 'transactions', label: 'العمليات', icon: Receipt, covers: ['transactions'] },
  {
    id: 'recurring',
    label: 'الالتزامات',
    icon: CalendarDays,
    covers: ['recurring', 'debts', 'associations'],
  },
  { id: 'reports', label: 'التقارير', icon: ChartColumn, covers: ['reports'] },
]);

export interface BottomNavShortcut {
  id: ViewId;
  label: string;
  icon: LucideIcon;
}

export const bottomNavShortcuts: readonly BottomNavShortcut[] = Object.freeze([
  { id: 'family', label: 'أفراد الأسرة', icon: Users },
  { id: 'budgets', label: 'الميزانيات', icon: CreditCard },
  { id: 'wallets', label: 'المحافظ والصناديق', icon: Wallet },
  { id: 'debts', label: 'الديون والمستحقات', icon: Banknote },
  { id: 'associations', label: 'الجمعيات المالية', icon: Coins },
]);

export interface BottomNavProps {
  variant?: 'classic' | 'mobile';
}

/** The bar fixed to the bottom edge in the classic layout. */
export function BottomNav({ variant = 'classic' }: BottomNavProps) {
  const currentView = useHouseholdStore((state) => state.currentView);
  const isSaving = useHouseholdStore((state) => state.isSaving);
  const [isSheetOpen, setIsSheetOpen] = useState(false);

  // Each tab opens its view at the view's default tab.
  const openView = (view: ViewId) => householdStore.getState().setCurrentView(view);

  const tabButton = (tab: BottomNavTab) => {
    const active = tab.covers.includes(currentView);
    const Icon = tab.icon;
    return (
      <button
        key={tab.id}
        type="button"
        className={active ? 'bottom-nav__tab bottom-nav__tab--active' : 'bottom-nav__tab'}
        aria-current={active ? 'page' : undefined}
        disabled={isSaving}
        onClick={() => openView(tab.id)}
      >
        <Icon size={20} aria-hidden="true" />
        <span>{tab.label}</span>
      </button>
    );
  };

  const coveredByTab = bottomNavTabs.some((tab) => tab.covers.includes(currentView));

  return (
    <div className="bottom-nav" data-variant={variant}>
      <div className="bottom-nav__bar">
        {bottomNavTabs.slice(0, 2).map(tabButton)}
        <button
          type="button"
          className="bottom-nav__quick-add"
          title={quickAddTooltip}
          disabled={isSaving}
          onClick={() => householdStore.getState().setIsQuickAddOpen(true)}
        >
          <Plus size={26} aria-hidden="true" />
        </button>
        {bottomNavTabs.slice(2).map(tabButton)}
        {variant === 'mobile' && (
          <button
            type="button"
            className={coveredByTab ? 'bottom-nav__tab' : 'bottom-nav__tab bottom-nav__tab--active'}
            disabled={isSaving}
            onClick={() => setIsSheetOpen(true)}
          >
            <LayoutGrid size={20} aria-hidden="true" />
            <span>المزيد</span>
          </button>
        )}
      </div>
      {variant === 'classic' && (
        <div className="bottom-nav__shortcuts">
          {bottomNavShortcuts.map((shortcut) => {
            const active = currentView === shortcut.id;
            const Icon = shortcut.icon;
            return (
              <button
                key={shortcut.id}
                type="button"
                className={
                  active
                    ? 'bottom-nav__shortcut bottom-nav__shortcut--active'
                    : 'bottom-nav__shortcut'
                }
                aria-current={active ? 'page' : undefined}
                disabled={isSaving}
                onClick={() => openView(shortcut.id)}
              >
                <Icon size={14} aria-hidden="true" />
                <span>{shortcut.label}</span>
              </button>
            );
          })}
        </div>
      )}
      {variant === 'mobile' && (
        <SectionsSheet open={isSheetOpen} onClose={() => setIsSheetOpen(false)} />
      )}
    </div>
  );
}
