// All movement between the views and the navigation dialogs: one table of groups and items, and
// the two rules derived from it (a view's default tab, and which item is active).
import { deepFreeze } from './deepFreeze';
import type { DeepReadonly } from './model';

export const viewIds = Object.freeze([
  'dashboard',
  'transactions',
  'reports',
  'wallets',
  'budgets',
  'recurring',
  'debts',
  'family',
  'associations',
] as const);
export type ViewId = (typeof viewIds)[number];

export const navModals = Object.freeze(['exchange', 'reminders', 'settings', 'about'] as const);
export type NavModal = (typeof navModals)[number];

export type NavAction =
  { kind: 'view'; view: ViewId; tab?: string } | { kind: 'modal'; modal: NavModal };

/** Icons are named as the icon library names them; the shell turns a name into its picture. */
export type NavIconName =
  | 'House'
  | 'Receipt'
  | 'ChartColumn'
  | 'Wallet'
  | 'CreditCard'
  | 'Split'
  | 'ShoppingCart'
  | 'CalendarDays'
  | 'CalendarClock'
  | 'Banknote'
  | 'HandCoins'
  | 'RefreshCw'
  | 'Users'
  | 'Coins'
  | 'Bell'
  | 'Settings'
  | 'Info';

export interface NavItem {
  id: string;
  label: string;
  icon: NavIconName;
  action: NavAction;
}

export interface NavGroup {
  title: string;
  items: NavItem[];
}

export const navGroups: DeepReadonly<NavGroup[]> = deepFreeze([
  {
    title: 'المتابعة اليومية',
    items: [
      {
        id: 'dashboard',
        label: 'الرئيسية',
        icon: 'House',
        action: { kind: 'view', view: 'dashboard' },
      },
      {
        id: 'transactions',
        label: 'سجل العمليات',
        icon: 'Receipt',
        action: { kind: 'view', view: 'transactions' },
      },
      {
        id: 'reports',
        label: 'التقارير والتحليلات',
        icon: 'ChartColumn',
        action: { kind: 'view', view: 'reports' },
      },
    ],
  },
  {
    title: 'المالية',
    items: [
      {
        id: 'wallets',
        label: 'المحافظ والصناديق',
        icon: 'Wallet',
        action: { kind: 'view', view: 'wallets' },
      },
      {
        id: 'budget-overall',
        label: 'الميزانية العامة',
        icon: 'CreditCard',
        action: { kind: 'view', view: 'budgets', tab: 'overall' },
      },
      {
        id: 'budget-allocator',
        label: 'موزّع الدخل (60/20)',
        icon: 'Split',
        action: { kind: 'view', view: 'budgets', tab: 'allocator' },
      },
      {
        id: 'budget-ration',
        label: 'التموين والطاقة',
        icon: 'ShoppingCart',
        action: { kind: 'view', view: 'budgets', tab: 'ration' },
      },
      {
        id: 'obligations-recurring',
        label: 'المصاريف الدورية',
        icon: 'CalendarDays',
        action: { kind: 'view', view: 'recurring', tab: 'recurring' },
      },
      {
        id: 'obligations-annual',
        label: 'السنوية والموسمية',
        icon: 'CalendarClock',
        action: { kind: 'view', view: 'recurring', tab: 'annual' },
      },
      {
        id: 'debts-payable',
        label: 'ديون على الأسرة',
        icon: 'Banknote',
        action: { kind: 'view', view: 'debts', tab: 'payable' },
      },
      {
        id: 'debts-receivable',
        label: 'أموال للأسرة لدى الغير',
        icon: 'HandCoins',
        action: { kind: 'view', view: 'debts', tab: 'receivables' },
      },
      {
        id: 'exchange',
        label: 'أسعار الصرف والحاسبة',
        icon: 'RefreshCw',
        action: { kind: 'modal', modal: 'exchange' },
      },
    ],
  },
  {
    title: 'الأسرة',
    items: [
      {
        id: 'family',
        label: 'أفراد الأسرة',
        icon: 'Users',
        action: { kind: 'view', view: 'family' },
      },
      {
        id: 'associations',
        label: 'الجمعيات المالية',
        icon: 'Coins',
        action: { kind: 'view', view: 'associations' },
      },
    ],
  },
  {
    title: 'النظام',
    items: [
      {
        id: 'reminders',
        label: 'الإشعارات والتذكيرات',
        icon: 'Bell',
        action: { kind: 'modal', modal: 'reminders' },
      },
      {
        id: 'settings',
        label: 'الإعدادات والأمان',
        icon: 'Settings',
        action: { kind: 'modal', modal: 'settings' },
      },
      {
        id: 'about',
        label: 'حول التطبيق',
        icon: 'Info',
        action: { kind: 'modal', modal: 'about' },
      },
    ],
  },
] satisfies NavGroup[]);

/** The state container's dialog flag that each navigation dialog opens. */
export const navModalFlags: Readonly<
  Record<NavModal, 'isExchangeModalOpen' | 'isRemindersOpen' | 'isSettingsOpen' | 'isAboutOpen'>
> = Object.freeze({
  exchange: 'isExchangeModalOpen',
  reminders: 'isRemindersOpen',
  settings: 'isSettingsOpen',
  about: 'isAboutOpen',
});

// For each view, the tab of the first item that shows it (null when that item names none).
const defaultTabs: ReadonlyMap<string, string | null> = (() => {
  const tabs = new Map<string, string | null>();
  for (const group of navGroups) {
    for (const { action } of group.items) {
      if (action.kind === 'view' && !tabs.has(action.view)) {
        tabs.set(action.view, action.tab ?? null);
      }
    }
  }
  return tabs;
})();

/** The tab a view opens at; null for a view without tabs. */
export function defaultTabForView(view: string): string | null {
  return defaultTabs.get(view) ?? null;
}

/** True for the view item that shows the current view at the current tab; dialogs never are. */
export function isNavItemActive(
  item: DeepReadonly<NavItem>,
  currentView: string,
  currentTab: string | null,
): boolean {
  const { action } = item;
  if (action.kind !== 'view' || action.view !== currentView) return false;
  return (action.tab ?? defaultTabForView(action.view)) === currentTab;
}
