import { describe, expect, it } from 'vitest';
import {
  defaultCategories,
  defaultExchangeRates,
  defaultRatesToSyp,
  defaultSnapshot,
  defaultWallets,
  demoFamilyMembers,
  demoFamilyProfile,
  legacyStorageKeys,
  referenceRateDate,
} from './defaults';
import { arrayCollections } from './model';

function nullOrUndefinedPaths(value: unknown, path: string, found: string[]): string[] {
  if (value === null || value === undefined) {
    found.push(path);
  } else if (typeof value === 'object') {
    for (const [key, inner] of Object.entries(value))
      nullOrUndefinedPaths(inner, `${path}.${key}`, found);
  }
  return found;
}

function isDeeplyFrozen(value: unknown): boolean {
  if (typeof value !== 'object' || value === null) return true;
  return Object.isFrozen(value) && Object.values(value).every(isDeeplyFrozen);
}

describe('defaultSnapshot', () => {
  it('builds its keys in table order with the first-start profile and security', () => {
    const snapshot = defaultSnapshot();
    expect(Object.keys(snapshot)).toEqual([
      'familyProfile',
      'familyMembers',
      'wallets',
      'exchangeRates',
      'categories',
      'transactions',
      'recurringExpenses',
      'annualExpenses',
      'budgets',
      'debtsPayable',
      'receivables',
      'associations',
      'reminders',
      'security',
    ]);
    expect(snapshot.familyProfile).toStrictEqual({
      name: '',
      primaryUser: '',
      memberCount: 1,
      baseCurrency: 'SYP',
      monthStartDay: 1,
      notes: '',
      isConfigured: false,
    });
    expect(snapshot.security).toStrictEqual({
      isPinEnabled: false,
      pinCode: '',
      autoLockMinutes: 5,
      useBiometrics: false,
      hideAmountsOnHome: false,
    });
    expect('lastUnlockedTime' in snapshot.security).toBe(false);
    expect(snapshot.wallets).toStrictEqual(defaultWallets);
    expect(snapshot.exchangeRates).toStrictEqual(defaultExchangeRates);
    expect(snapshot.categories).toStrictEqual(defaultCategories);
    for (const key of arrayCollections) {
      if (!['wallets', 'exchangeRates', 'categories'].includes(key))
        expect(snapshot[key]).toEqual([]);
    }
  });

  it('holds no null or undefined value anywhere, so the host accepts every field', () => {
    expect(nullOrUndefinedPaths(defaultSnapshot(), 'data', [])).toEqual([]);
    // A round trip through JSON loses nothing.
    expect(JSON.parse(JSON.stringify(defaultSnapshot()))).toStrictEqual(defaultSnapshot());
  });

  it('gives an independent, changeable copy on every call', () => {
    const first = defaultSnapshot();
    first.wallets[0].balance = 500;
    first.categories[0].subcategories.push('جديد');
    first.exchangeRates[1].rateToSYP = 150;
    const second = defaultSnapshot();
    expect(second.wallets[0].balance).toBe(0);
    expect(second.categories[0].subcategories).toHaveLength(8);
    expect(second.exchangeRates[1].rateToSYP).toBe(130);
    expect(defaultWallets[0].balance).toBe(0);
    expect(Object.isFrozen(second.wallets[0])).toBe(false);
  });
});

describe('built-in constants', () => {
  it('are deeply frozen', () => {
    for (const constant of [
      defaultRatesToSyp,
      defaultExchangeRates,
      defaultWallets,
      defaultCategories,
      legacyStorageKeys,
      demoFamilyProfile,
      demoFamilyMembers,
      arrayCollections,
    ]) {
      expect(isDeeplyFrozen(constant)).toBe(true);
    }
    expect(() => {
      (defaultWallets[0] as { balance: number }).balance = 1;
    }).toThrow(TypeError);
  });

  it('hold the reference rates of their date', () => {
    expect(defaultRatesToSyp).toStrictEqual({ SYP: 1, USD: 130, TRY: 2.8 });
    expect(referenceRateDate).toBe('2026-08-01');
  });

  it('hold the three default rates', () => {
    const reference = 'سعر مرجعي حسب إعداد المستخدم منذ 01/08/2026';
    expect(defaultExchangeRates).toStrictEqual([
      {
        id: 'rate-syp',
        code: 'SYP',
        rateToSYP: 1,
        buyRate: 1,
        sellRate: 1,
        updatedAt: '2026-08-01T00:00:00.000Z',
        source: 'العملة الأساسية (الليرة السورية)',
        isManual: false,
      },
      {
        id: 'rate-usd',
        code: 'USD',
        rateToSYP: 130,
        buyRate: 130,
        sellRate: 130,
        updatedAt: '2026-08-01T00:00:00.000Z',
        source: reference,
        isManual: true,
      },
      {
        id: 'rate-try',
        code: 'TRY',
        rateToSYP: 2.8,
        buyRate: 2.8,
        sellRate: 2.8,
        updatedAt: '2026-08-01T00:00:00.000Z',
        source: reference,
        isManual: true,
      },
    ]);
  });

  it('hold the three default wallets, only the first marked default', () => {
    expect(defaultWallets).toStrictEqual([
      {
        id: 'wal-syp',
        name: 'صندوق البيت (ليرة سورية)',
        currency: 'SYP',
        balance: 0,
        icon: 'Banknote',
        isDefault: true,
      },
      {
        id: 'wal-usd',
        name: 'محفظة الطوارئ ($ دولار)',
        currency: 'USD',
        balance: 0,
        icon: 'DollarSign',
      },
      {
        id: 'wal-try',
        name: 'محفظة الليرة التركية (₺)',
        currency: 'TRY',
        balance: 0,
        icon: 'Coins',
      },
    ]);
    expect(Object.keys(defaultWallets[1])).not.toContain('isDefault');
  });

  it('hold the eleven default categories with their fifty-three subcategories', () => {
    const table: [string, string, string, string, 'expense' | 'income', string[]][] = [
      [
        'cat-home',
        'الاحتياجات المنزلية',
        'ShoppingBag',
        '#3b82f6',
        'expense',
        [
          'مواد غذائية',
          'خبز',
          'خضار وفواكه',
          'لحوم',
          'مياه شرب',
          'منظفات',
          'غاز',
          'مستلزمات منزلية',
        ],
      ],
      [
        'cat-transport-energy',
        'المواصلات والطاقة',
        'Zap',
        '#f59e0b',
        'expense',
        ['مواصلات', 'محروقات', 'صيانة مركبة', 'كهرباء', 'مولدة أو أمبيرات', 'طاقة بديلة'],
      ],
      [
        'cat-telecom',
        'الاتصالات والإنترنت',
        'Wifi',
        '#06b6d4',
        'expense',
        ['إنترنت', 'رصيد موبايل', 'اشتراكات اتصالات'],
      ],
      [
        'cat-health',
        'الصحة والعلاج',
        'HeartPulse',
        '#ef4444',
        'expense',
        ['أدوية', 'معاينات', 'تحاليل', 'علاج', 'طوارئ صحية'],
      ],
      [
        'cat-education',
        'التعليم والمدارس',
        'GraduationCap',
        '#8b5cf6',
        'expense',
        ['مدرسة', 'جامعة', 'دورات', 'كتب', 'قرطاسية', 'مواصلات تعليمية'],
      ],
      [
        'cat-housing',
        'السكن والصيانة',
        'Home',
        '#10b981',
        'expense',
        ['إيجار', 'صيانة منزل', 'ماء', 'رسوم', 'أثاث وتجهيزات'],
      ],
      [
        'cat-family',
        'الأسرة والملابس',
        'Users',
        '#ec4899',
        'expense',
        ['ملابس', 'مصروف شخصي', 'أطفال', 'مناسبات', 'ضيافة', 'حاجات أساسية'],
      ],
      [
        'cat-other',
        'التزامات أخرى',
        'Layers',
        '#64748b',
        'expense',
        ['دين مسدد', 'قسط', 'جمعية مالية', 'طوارئ', 'تبرع أو مساعدة', 'مصروف متنوع'],
      ],
      [
        'cat-inc-salary',
        'راتب شهري',
        'Briefcase',
        '#10b981',
        'income',
        ['راتب أساسي', 'مكافأة', 'بدل طبيعة عمل'],
      ],
      [
        'cat-inc-remittance',
        'حوالة مالية خارجية',
        'Send',
        '#3b82f6',
        'income',
        ['حوالة من المغتربين', 'مساعدة عائلية'],
      ],
      [
        'cat-inc-freelance',
        'عمل حر ودخل إضافي',
        'TrendingUp',
        '#f59e0b',
        'income',
        ['مشروع خاص', 'أجر يومي', 'مبيعات خارجية'],
      ],
    ];
    expect(defaultCategories).toStrictEqual(
      table.map(([id, name, icon, color, type, subcategories]) => ({
        id,
        name,
        icon,
        color,
        type,
        isDefault: true,
        subcategories,
      })),
    );
    expect(defaultCategories.flatMap((c) => c.subcategories)).toHaveLength(53);
    expect(Object.keys(defaultCategories[0])).toEqual([
      'id',
      'name',
      'icon',
      'color',
      'type',
      'isDefault',
      'subcategories',
    ]);
  });

  it('list the twelve collections and the fourteen storage names in their fixed order', () => {
    expect(arrayCollections).toEqual([
      'familyMembers',
      'wallets',
      'exchangeRates',
      'categories',
      'transactions',
      'recurringExpenses',
      'annualExpenses',
      'budgets',
      'debtsPayable',
      'receivables',
      'associations',
      'reminders',
    ]);
    expect(legacyStorageKeys).toEqual([
      ['familyProfile', 'qelvo_family_profile_v1'],
      ['familyMembers', 'qelvo_family_members_v1'],
      ['wallets', 'qelvo_wallets_v1'],
      ['exchangeRates', 'qelvo_exchange_rates_v1'],
      ['categories', 'qelvo_categories_v1'],
      ['transactions', 'qelvo_transactions_v1'],
      ['recurringExpenses', 'qelvo_recurring_v1'],
      ['annualExpenses', 'qelvo_annual_v1'],
      ['budgets', 'qelvo_budgets_v1'],
      ['debtsPayable', 'qelvo_debts_v1'],
      ['receivables', 'qelvo_receivables_v1'],
      ['associations', 'qelvo_associations_v1'],
      ['reminders', 'qelvo_reminders_v1'],
      ['security', 'qelvo_security_v1'],
    ]);
  });

  it('hold the demonstration family and its four members', () => {
    expect(demoFamilyProfile).toMatchObject({
      memberCount: 4,
      baseCurrency: 'SYP',
      monthStartDay: 1,
      isConfigured: true,
      notes:
        'بيانات افتراضية للتجربة فقط. الأسعار المرجعية حسب المستخدم منذ 01/08/2026: الدولار 130 والتركية 2.8 ل.س جديدة. الأرصدة الافتتاحية للمحافظ صفر، والديون والمستحقات افتتاحية.',
    });
    expect(demoFamilyProfile.name).not.toBe('');
    expect(demoFamilyProfile.primaryUser).toBe(demoFamilyMembers[0].name);
    expect(
      demoFamilyMembers.map(({ id, relation, isActive, notes }) => [id, relation, isActive, notes]),
    ).toEqual([
      ['mem-1', 'أب (رب الأسرة)', true, 'مسؤول المصاريف العامة والرئيسية'],
      ['mem-2', 'أم', true, 'إدارة مؤونة المنزل ومستلزمات الأطفال'],
      ['mem-3', 'ابن (جامعة)', true, 'طالب في كلية الهندسة'],
      ['mem-4', 'ابنة (مدرسة)', true, 'طالبة في مرحلة التعليم الأساسي'],
    ]);
    for (const member of demoFamilyMembers) expect(member.name).not.toBe('');
  });
});
