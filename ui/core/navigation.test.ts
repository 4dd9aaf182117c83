import { describe, expect, it } from 'vitest';
import { helpPageFor } from './links';
import {
  defaultTabForView,
  isNavItemActive,
  navGroups,
  navModalFlags,
  viewIds,
  type NavItem,
} from './navigation';
import type { DeepReadonly } from './model';

const items = navGroups.flatMap((group) => group.items);
const item = (id: string) =>
  items.find((candidate) => candidate.id === id) as DeepReadonly<NavItem>;
const modalIds = ['exchange', 'reminders', 'settings', 'about'];

describe('navGroups', () => {
  it('holds four groups of seventeen items with unique ids, in order', () => {
    expect(navGroups.map((group) => [group.title, group.items.map((entry) => entry.id)])).toEqual([
      ['المتابعة اليومية', ['dashboard', 'transactions', 'reports']],
      [
        'المالية',
        [
          'wallets',
          'budget-overall',
          'budget-allocator',
          'budget-ration',
          'obligations-recurring',
          'obligations-annual',
          'debts-payable',
          'debts-receivable',
          'exchange',
        ],
      ],
      ['الأسرة', ['family', 'associations']],
      ['النظام', ['reminders', 'settings', 'about']],
    ]);
    expect(new Set(items.map((entry) => entry.id)).size).toBe(17);
  });

  it('labels each item and names its action', () => {
    expect(items.map((entry) => [entry.id, entry.label, entry.action])).toEqual([
      ['dashboard', 'الرئيسية', { kind: 'view', view: 'dashboard' }],
      ['transactions', 'سجل العمليات', { kind: 'view', view: 'transactions' }],
      ['reports', 'التقارير والتحليلات', { kind: 'view', view: 'reports' }],
      ['wallets', 'المحافظ والصناديق', { kind: 'view', view: 'wallets' }],
      ['budget-overall', 'الميزانية العامة', { kind: 'view', view: 'budgets', tab: 'overall' }],
      [
        'budget-allocator',
        'موزّع الدخل (60/20)',
        { kind: 'view', view: 'budgets', tab: 'allocator' },
      ],
      ['budget-ration', 'التموين والطاقة', { kind: 'view', view: 'budgets', tab: 'ration' }],
      [
        'obligations-recurring',
        'المصاريف الدورية',
        { kind: 'view', view: 'recurring', tab: 'recurring' },
      ],
      [
        'obligations-annual',
        'السنوية والموسمية',
        { kind: 'view', view: 'recurring', tab: 'annual' },
      ],
      ['debts-payable', 'ديون على الأسرة', { kind: 'view', view: 'debts', tab: 'payable' }],
      [
        'debts-receivable',
        'أموال للأسرة لدى الغير',
        { kind: 'view', view: 'debts', tab: 'receivables' },
      ],
      ['exchange', 'أسعار الصرف والحاسبة', { kind: 'modal', modal: 'exchange' }],
      ['family', 'أفراد الأسرة', { kind: 'view', view: 'family' }],
      ['associations', 'الجمعيات المالية', { kind: 'view', view: 'associations' }],
      ['reminders', 'الإشعارات والتذكيرات', { kind: 'modal', modal: 'reminders' }],
      ['settings', 'الإعدادات والأمان', { kind: 'modal', modal: 'settings' }],
      ['about', 'حول التطبيق', { kind: 'modal', modal: 'about' }],
    ]);
  });

  it('reaches every view and has a help page for every item', () => {
    const views = new Set(
      items.flatMap(({ action }) => (action.kind === 'view' ? [action.view] : [])),
    );
    expect([...views].sort()).toEqual([...viewIds].sort());
    expect(items.filter((entry) => helpPageFor(entry.id) === 'index')).toEqual([]);
  });

  it('opens the four dialogs through their flags', () => {
    expect(navModalFlags).toEqual({
      exchange: 'isExchangeModalOpen',
      reminders: 'isRemindersOpen',
      settings: 'isSettingsOpen',
      about: 'isAboutOpen',
    });
  });

  it('is frozen', () => {
    expect(Object.isFrozen(navGroups)).toBe(true);
    expect(Object.isFrozen(item('budget-ration').action)).toBe(true);
  });
});

describe('defaultTabForView', () => {
  it.each([
    ['budgets', 'overall'],
    ['recurring', 'recurring'],
    ['debts', 'payable'],
    ['dashboard', null],
    ['transactions', null],
    ['reports', null],
    ['wallets', null],
    ['family', null],
    ['associations', null],
    ['settings', null],
    ['toString', null],
  ])('gives %j the tab %j', (view, tab) => {
    expect(defaultTabForView(view)).toBe(tab);
  });
});

describe('isNavItemActive', () => {
  const activeIds = (view: string, tab: string | null) =>
    items.filter((entry) => isNavItemActive(entry, view, tab)).map((entry) => entry.id);

  it.each<[string, string | null, string[]]>([
    ['budgets', 'allocator', ['budget-allocator']],
    ['budgets', 'overall', ['budget-overall']],
    ['budgets', null, []],
    ['recurring', 'annual', ['obligations-annual']],
    ['debts', 'receivables', ['debts-receivable']],
    ['debts', 'annual', []],
    ['dashboard', null, ['dashboard']],
    ['dashboard', 'overall', []],
    ['family', null, ['family']],
    ['exchange', null, []],
  ])('with view %j and tab %j activates %j', (view, tab, expected) => {
    expect(activeIds(view, tab)).toEqual(expected);
  });

  it('never activates a dialog item', () => {
    const views = [...viewIds, ...modalIds];
    const tabs = [null, 'overall', 'allocator', 'recurring', 'payable', 'exchange'];
    for (const id of modalIds) {
      for (const view of views) {
        for (const tab of tabs) expect(isNavItemActive(item(id), view, tab)).toBe(false);
      }
    }
  });
});
