// The built-in records of a first start and the reference rates behind every fallback
// conversion. All of them are frozen; whoever needs a changeable copy takes a deep copy.
import { snapshotKeys } from './buildSettings';
import { deepFreeze } from './deepFreeze';
import type {
  Category,
  Currency,
  DeepReadonly,
  ExchangeRate,
  FamilyMember,
  FamilyProfile,
  HouseholdSnapshot,
  SnapshotKey,
  Wallet,
} from './model';

/** Used whenever a conversion finds no rate in the table. */
export const defaultRatesToSyp: Readonly<Record<Currency, number>> = deepFreeze({
  SYP: 1,
  USD: 130,
  TRY: 2.8,
});

/** The day the reference rates were set. */
export const referenceRateDate = '2026-08-01';

const referenceRateSource = 'سعر مرجعي حسب إعداد المستخدم منذ 01/08/2026';

export const defaultExchangeRates: DeepReadonly<ExchangeRate[]> = deepFreeze([
  {
    id: 'rate-syp',
    code: 'SYP',
    rateToSYP: 1,
    buyRate: 1,
    sellRate: 1,
    updatedAt: `${referenceRateDate}T00:00:00.000Z`,
    source: 'العملة الأساسية (الليرة السورية)',
    isManual: false,
  },
  {
    id: 'rate-usd',
    code: 'USD',
    rateToSYP: 130,
    buyRate: 130,
    sellRate: 130,
    updatedAt: `${referenceRateDate}T00:00:00.000Z`,
    source: referenceRateSource,
    isManual: true,
  },
  {
    id: 'rate-try',
    code: 'TRY',
    rateToSYP: 2.8,
    buyRate: 2.8,
    sellRate: 2.8,
    updatedAt: `${referenceRateDate}T00:00:00.000Z`,
    source: referenceRateSource,
    isManual: true,
  },
] satisfies ExchangeRate[]);

export const defaultWallets: DeepReadonly<Wallet[]> = deepFreeze([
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
] satisfies Wallet[]);

export const defaultCategories: DeepReadonly<Category[]> = deepFreeze([
  {
    id: 'cat-home',
    name: 'الاحتياجات المنزلية',
    icon: 'ShoppingBag',
    color: '#3b82f6',
    type: 'expense',
    isDefault: true,
    subcategories: [
      'مواد غذائية',
      'خبز',
      'خضار وفواكه',
      'لحوم',
      'مياه شرب',
      'منظفات',
      'غاز',
      'مستلزمات منزلية',
    ],
  },
  {
    id: 'cat-transport-energy',
    name: 'المواصلات والطاقة',
    icon: 'Zap',
    color: '#f59e0b',
    type: 'expense',
    isDefault: true,
    subcategories: [
      'مواصلات',
      'محروقات',
      'صيانة مركبة',
      'كهرباء',
      'مولدة أو أمبيرات',
      'طاقة بديلة',
    ],
  },
  {
    id: 'cat-telecom',
    name: 'الاتصالات والإنترنت',
    icon: 'Wifi',
    color: '#06b6d4',
    type: 'expense',
    isDefault: true,
    subcategories: ['إنترنت', 'رصيد موبايل', 'اشتراكات اتصالات'],
  },
  {
    id: 'cat-health',
    name: 'الصحة والعلاج',
    icon: 'HeartPulse',
    color: '#ef4444',
    type: 'expense',
    isDefault: true,
    subcategories: ['أدوية', 'معاينات', 'تحاليل', 'علاج', 'طوارئ صحية'],
  },
  {
    id: 'cat-education',
    name: 'التعليم والمدارس',
    icon: 'GraduationCap',
    color: '#8b5cf6',
    type: 'expense',
    isDefault: true,
    subcategories: ['مدرسة', 'جامعة', 'دورات', 'كتب', 'قرطاسية', 'مواصلات تعليمية'],
  },
  {
    id: 'cat-housing',
    name: 'السكن والصيانة',
    icon: 'Home',
    color: '#10b981',
    type: 'expense',
    isDefault: true,
    subcategories: ['إيجار', 'صيانة منزل', 'ماء', 'رسوم', 'أثاث وتجهيزات'],
  },
  {
    id: 'cat-family',
    name: 'الأسرة والملابس',
    icon: 'Users',
    color: '#ec4899',
    type: 'expense',
    isDefault: true,
    subcategories: ['ملابس', 'مصروف شخصي', 'أطفال', 'مناسبات', 'ضيافة', 'حاجات أساسية'],
  },
  {
    id: 'cat-other',
    name: 'التزامات أخرى',
    icon: 'Layers',
    color: '#64748b',
    type: 'expense',
    isDefault: true,
    subcategories: ['دين مسدد', 'قسط', 'جمعية مالية', 'طوارئ', 'تبرع أو مساعدة', 'مصروف متنوع'],
  },
  {
    id: 'cat-inc-salary',
    name: 'راتب شهري',
    icon: 'Briefcase',
    color: '#10b981',
    type: 'income',
    isDefault: true,
    subcategories: ['راتب أساسي', 'مكافأة', 'بدل طبيعة عمل'],
  },
  {
    id: 'cat-inc-remittance',
    name: 'حوالة مالية خارجية',
    icon: 'Send',
    color: '#3b82f6',
    type: 'income',
    isDefault: true,
    subcategories: ['حوالة من المغتربين', 'مساعدة عائلية'],
  },
  {
    id: 'cat-inc-freelance',
    name: 'عمل حر ودخل إضافي',
    icon: 'TrendingUp',
    color: '#f59e0b',
    type: 'income',
    isDefault: true,
    subcategories: ['مشروع خاص', 'أجر يومي', 'مبيعات خارجية'],
  },
] satisfies Category[]);

/** Pairs of snapshot key and the versioned storage name that older files and stores use. */
export const legacyStorageKeys: ReadonlyArray<readonly [SnapshotKey, string]> = deepFreeze(
  snapshotKeys.legacyStorageKeys.map(([key, storageName]) => [key as SnapshotKey, storageName]),
);

/**
 * The demonstration family. The demonstration data set shows its name followed by the scenario
 * mark and writes its own notes.
 */
export const demoFamilyProfile: DeepReadonly<FamilyProfile> = deepFreeze({
  name: 'عائلة سامر',
  primaryUser: 'سامر',
  memberCount: 4,
  baseCurrency: 'SYP',
  monthStartDay: 1,
  notes:
    'بيانات افتراضية للتجربة فقط. الأسعار المرجعية حسب المستخدم منذ 01/08/2026: الدولار 130 والتركية 2.8 ل.س جديدة. الأرصدة الافتتاحية للمحافظ صفر، والديون والمستحقات افتتاحية.',
  isConfigured: true,
} satisfies FamilyProfile);

export const demoFamilyMembers: DeepReadonly<FamilyMember[]> = deepFreeze([
  {
    id: 'mem-1',
    name: 'سامر',
    relation: 'أب (رب الأسرة)',
    isActive: true,
    notes: 'مسؤول المصاريف العامة والرئيسية',
  },
  {
    id: 'mem-2',
    name: 'هالة',
    relation: 'أم',
    isActive: true,
    notes: 'إدارة مؤونة المنزل ومستلزمات الأطفال',
  },
  {
    id: 'mem-3',
    name: 'ماهر',
    relation: 'ابن (جامعة)',
    isActive: true,
    notes: 'طالب في كلية الهندسة',
  },
  {
    id: 'mem-4',
    name: 'ليلى',
    relation: 'ابنة (مدرسة)',
    isActive: true,
    notes: 'طالبة في مرحلة التعليم الأساسي',
  },
] satisfies FamilyMember[]);

/** A changeable copy of a frozen constant that shares nothing with it. */
function copyOf<T>(value: DeepReadonly<T>): T {
  return structuredClone(value) as T;
}

/** The snapshot of a first start: a new deep copy on every call. */
export function defaultSnapshot(): HouseholdSnapshot {
  return {
    familyProfile: {
      name: '',
      primaryUser: '',
      memberCount: 1,
      baseCurrency: 'SYP',
      monthStartDay: 1,
      notes: '',
      isConfigured: false,
    },
    familyMembers: [],
    wallets: copyOf<Wallet[]>(defaultWallets),
    exchangeRates: copyOf<ExchangeRate[]>(defaultExchangeRates),
    categories: copyOf<Category[]>(defaultCategories),
    transactions: [],
    recurringExpenses: [],
    annualExpenses: [],
    budgets: [],
    debtsPayable: [],
    receivables: [],
    associations: [],
    reminders: [],
    security: {
      isPinEnabled: false,
      pinCode: '',
      autoLockMinutes: 5,
      useBiometrics: false,
      hideAmountsOnHome: false,
    },
  };
}
