// The demonstration data set: a month of a family's money in three currencies, with paid and
// coming bills, a partly paid debt, receivables and a savings association. Every date follows
// one anchor so that the set always looks current and never reaches before the reference date.
import { padTwoDigits } from './dates';
import {
  defaultCategories,
  defaultExchangeRates,
  defaultRatesToSyp,
  defaultWallets,
  demoFamilyMembers,
  demoFamilyProfile,
  referenceRateDate,
} from './defaults';
import type {
  AnnualExpense,
  Association,
  Budget,
  Category,
  Currency,
  DebtPayable,
  ExchangeRate,
  FamilyMember,
  FamilyProfile,
  Receivable,
  RecurringExpense,
  Reminder,
  Transaction,
  TransactionType,
  Wallet,
} from './model';
import { roundToCents } from './money';

/** A complete snapshot but for the security settings, keys in the order the set is built. */
export interface DemoDataset {
  familyProfile: FamilyProfile;
  familyMembers: FamilyMember[];
  categories: Category[];
  exchangeRates: ExchangeRate[];
  wallets: Wallet[];
  transactions: Transaction[];
  recurringExpenses: RecurringExpense[];
  annualExpenses: AnnualExpense[];
  debtsPayable: DebtPayable[];
  receivables: Receivable[];
  associations: Association[];
  budgets: Budget[];
  reminders: Reminder[];
}

/** The set writes local noon without a zone wherever it needs a time of day. */
const localNoon = 'T12:00:00';

const demoRateSource = 'سيناريو تجريبي — أسعار المستخدم منذ 01/08/2026';

function localNoonOf(isoDate: string): Date {
  const [year, month, day] = isoDate.split('-').map(Number);
  return new Date(year, month - 1, day, 12);
}

function later(a: Date, b: Date): Date {
  return a.getTime() >= b.getTime() ? a : b;
}

/**
 * The local calendar date of a day offset from now. Past offsets never reach before the first
 * day of the current month, nor before the reference date; future offsets are never moved.
 */
export function demoDate(offset: number, now: Date = new Date()): string {
  const referenceNoon = localNoonOf(referenceRateDate);
  const anchor = later(now, referenceNoon);
  const floor = later(new Date(anchor.getFullYear(), anchor.getMonth(), 1, 12), referenceNoon);
  let moment = new Date(
    anchor.getFullYear(),
    anchor.getMonth(),
    anchor.getDate() + offset,
    anchor.getHours(),
    anchor.getMinutes(),
    anchor.getSeconds(),
    anchor.getMilliseconds(),
  );
  if (moment.getTime() < floor.getTime()) moment = floor;
  const month = padTwoDigits(moment.getMonth() + 1);
  return `${moment.getFullYear()}-${month}-${padTwoDigits(moment.getDate())}`;
}

interface DemoRow {
  id: string;
  type: Extract<TransactionType, 'income' | 'expense'>;
  amount: number;
  currency: Currency;
  categoryId: string;
  offset: number;
  payeeOrSource: string;
  extra?: Partial<Transaction>;
}

const demoRows: readonly DemoRow[] = [
  {
    id: 'demo-tx-01',
    type: 'income',
    amount: 35000,
    currency: 'SYP',
    categoryId: 'cat-inc-salary',
    offset: -14,
    payeeOrSource: 'راتب الأسرة التجريبية',
  },
  {
    id: 'demo-tx-02',
    type: 'income',
    amount: 200,
    currency: 'USD',
    categoryId: 'cat-inc-remittance',
    offset: -13,
    payeeOrSource: 'حوالة عائلية تجريبية',
  },
  {
    id: 'demo-tx-03',
    type: 'income',
    amount: 1000,
    currency: 'TRY',
    categoryId: 'cat-inc-freelance',
    offset: -12,
    payeeOrSource: 'أجر عمل بالليرة التركية',
  },
  {
    id: 'demo-tx-04',
    type: 'expense',
    amount: 4500,
    currency: 'SYP',
    categoryId: 'cat-home',
    offset: -11,
    payeeOrSource: 'مؤونة أسبوعية',
    extra: { memberId: 'mem-2', subcategory: 'مواد غذائية' },
  },
  {
    id: 'demo-tx-05',
    type: 'expense',
    amount: 1800,
    currency: 'SYP',
    categoryId: 'cat-transport-energy',
    offset: -10,
    payeeOrSource: 'اشتراك المولدة',
    extra: { refType: 'recurring', refId: 'demo-rec-generator' },
  },
  {
    id: 'demo-tx-06',
    type: 'expense',
    amount: 1200,
    currency: 'SYP',
    categoryId: 'cat-telecom',
    offset: -9,
    payeeOrSource: 'فاتورة الإنترنت',
    extra: { refType: 'recurring', refId: 'demo-rec-internet' },
  },
  {
    id: 'demo-tx-07',
    type: 'expense',
    amount: 3500,
    currency: 'SYP',
    categoryId: 'cat-education',
    offset: -8,
    payeeOrSource: 'كتب وقرطاسية',
    extra: { memberId: 'mem-3' },
  },
  {
    id: 'demo-tx-08',
    type: 'expense',
    amount: 2500,
    currency: 'SYP',
    categoryId: 'cat-health',
    offset: -7,
    payeeOrSource: 'أدوية الأسرة',
    extra: { memberId: 'mem-2' },
  },
  {
    id: 'demo-tx-09',
    type: 'expense',
    amount: 1500,
    currency: 'SYP',
    categoryId: 'cat-transport-energy',
    offset: -6,
    payeeOrSource: 'مواصلات أسبوعية',
    extra: { memberId: 'mem-1' },
  },
  {
    id: 'demo-tx-10',
    type: 'expense',
    amount: 120,
    currency: 'USD',
    categoryId: 'cat-housing',
    offset: -5,
    payeeOrSource: 'إيجار المنزل',
    extra: { refType: 'recurring', refId: 'demo-rec-rent' },
  },
  {
    id: 'demo-tx-11',
    type: 'expense',
    amount: 100,
    currency: 'TRY',
    categoryId: 'cat-home',
    offset: -4,
    payeeOrSource: 'مستلزمات منزلية بالتركي',
    extra: { notes: '100 ليرة تركية × 2.8 = 280 ليرة سورية جديدة' },
  },
  {
    id: 'demo-tx-12',
    type: 'expense',
    amount: 2000,
    currency: 'SYP',
    categoryId: 'cat-other',
    offset: -3,
    payeeOrSource: 'دفعة دين البقالة',
    extra: { refType: 'debt', refId: 'demo-debt-grocery', subcategory: 'دين مسدد' },
  },
  {
    id: 'demo-tx-13',
    type: 'income',
    amount: 25,
    currency: 'USD',
    categoryId: 'cat-inc-freelance',
    offset: -2,
    payeeOrSource: 'تحصيل جزء من مبلغ مستحق',
    extra: { refType: 'receivable', refId: 'demo-receivable-usd' },
  },
  {
    id: 'demo-tx-14',
    type: 'expense',
    amount: 1000,
    currency: 'SYP',
    categoryId: 'cat-other',
    offset: -2,
    payeeOrSource: 'القسط الأول لجمعية الأقارب',
    extra: { refType: 'association', refId: 'demo-association' },
  },
  {
    id: 'demo-tx-15',
    type: 'income',
    amount: 5000,
    currency: 'SYP',
    categoryId: 'cat-inc-freelance',
    offset: -1,
    payeeOrSource: 'دخل إضافي من عمل حر',
  },
  {
    id: 'demo-tx-16',
    type: 'expense',
    amount: 1200,
    currency: 'SYP',
    categoryId: 'cat-family',
    offset: -1,
    payeeOrSource: 'مصروف شخصي',
    extra: { memberId: 'mem-4', isEssential: false },
  },
  {
    id: 'demo-tx-17',
    type: 'expense',
    amount: 500,
    currency: 'SYP',
    categoryId: 'cat-home',
    offset: 0,
    payeeOrSource: 'خبز وخضار اليوم',
    extra: { memberId: 'mem-2', subcategory: 'خبز' },
  },
];

function demoTransaction(row: DemoRow, day: (offset: number) => string): Transaction {
  const rate = defaultRatesToSyp[row.currency];
  return {
    id: row.id,
    type: row.type,
    amount: row.amount,
    originalCurrency: row.currency,
    exchangeRate: rate,
    amountInBase: roundToCents(row.amount * rate),
    categoryId: row.categoryId,
    walletId: `wal-${row.currency.toLowerCase()}`,
    date: `${day(row.offset)}${localNoon}`,
    payeeOrSource: row.payeeOrSource,
    isPaid: true,
    isEssential: row.type === 'expense',
    ...row.extra,
  };
}

/** Each wallet holds what its demonstration transactions brought in and took out. */
function demoWalletBalance(wallet: Wallet, transactions: readonly Transaction[]): number {
  const total = transactions
    .filter((t) => t.walletId === wallet.id)
    .reduce((sum, t) => sum + (t.type === 'income' ? t.amount : -t.amount), 0);
  return roundToCents(total);
}

/** A fresh demonstration data set, its dates anchored on now. */
export function buildDemoDataset(now: Date = new Date()): DemoDataset {
  const day = (offset: number) => demoDate(offset, now);
  const transactions = demoRows.map((row) => demoTransaction(row, day)).reverse();
  const profile = structuredClone(demoFamilyProfile) as FamilyProfile;
  return {
    familyProfile: {
      ...profile,
      name: `${demoFamilyProfile.name} — سيناريو تجريبي`,
      notes:
        'بيانات افتراضية للتجربة فقط. الأسعار المرجعية حسب المستخدم منذ 01/08/2026: الدولار 130 والتركية 2.8 ل.س جديدة. الأرصدة الافتتاحية للمحافظ صفر، والديون والمستحقات افتتاحية.',
    },
    familyMembers: structuredClone(demoFamilyMembers) as FamilyMember[],
    categories: structuredClone(defaultCategories) as Category[],
    exchangeRates: defaultExchangeRates.map((rate) => ({
      ...(structuredClone(rate) as ExchangeRate),
      updatedAt: `${referenceRateDate}${localNoon}`,
      source: demoRateSource,
    })),
    wallets: defaultWallets.map((wallet) => {
      const copy = structuredClone(wallet) as Wallet;
      return { ...copy, balance: demoWalletBalance(copy, transactions) };
    }),
    transactions,
    recurringExpenses: [
      {
        id: 'demo-rec-generator',
        title: 'اشتراك المولدة — مسدد',
        categoryId: 'cat-transport-energy',
        expectedAmount: 1800,
        currency: 'SYP',
        frequency: 'monthly',
        dueDate: day(-10),
        alertDaysBefore: 3,
        isFixed: true,
        status: 'paid',
        lastPaidDate: day(-10),
      },
      {
        id: 'demo-rec-internet',
        title: 'فاتورة الإنترنت — مسددة',
        categoryId: 'cat-telecom',
        expectedAmount: 1200,
        currency: 'SYP',
        frequency: 'monthly',
        dueDate: day(-9),
        alertDaysBefore: 3,
        isFixed: true,
        status: 'paid',
        lastPaidDate: day(-9),
      },
      {
        id: 'demo-rec-rent',
        title: 'إيجار المنزل — مسدد',
        categoryId: 'cat-housing',
        expectedAmount: 120,
        currency: 'USD',
        frequency: 'monthly',
        dueDate: day(-5),
        alertDaysBefore: 5,
        isFixed: true,
        status: 'paid',
        lastPaidDate: day(-5),
      },
      {
        id: 'demo-rec-mobile',
        title: 'شحن خطوط الموبايل — قادم',
        categoryId: 'cat-telecom',
        expectedAmount: 600,
        currency: 'SYP',
        frequency: 'monthly',
        dueDate: day(3),
        alertDaysBefore: 3,
        isFixed: false,
        status: 'pending',
      },
    ],
    annualExpenses: [
      {
        id: 'demo-annual-winter',
        title: 'مؤونة الشتاء',
        categoryId: 'cat-home',
        totalAmount: 15000,
        currency: 'SYP',
        targetDate: day(45),
      },
      {
        id: 'demo-annual-school',
        title: 'تجهيزات الدراسة',
        categoryId: 'cat-education',
        totalAmount: 10000,
        currency: 'SYP',
        targetDate: day(30),
      },
    ],
    debtsPayable: [
      {
        id: 'demo-debt-grocery',
        creditorName: 'بقالة الحي — تجريبي',
        originalAmount: 6500,
        currency: 'SYP',
        rateAtCreation: 1,
        paidAmount: 2000,
        remainingAmount: 4500,
        startDate: day(-14),
        dueDate: day(5),
        status: 'partial',
        notes: 'رصيد دين افتتاحي؛ سددت دفعة 2000 من صندوق البيت',
      },
      {
        id: 'demo-debt-usd',
        creditorName: 'صيانة المنزل — تجريبي',
        originalAmount: 100,
        currency: 'USD',
        rateAtCreation: 130,
        paidAmount: 0,
        remainingAmount: 100,
        startDate: day(-12),
        dueDate: day(10),
        status: 'active',
        notes: 'دين افتتاحي غير مسدد؛ لا يمثل مصروفًا نقديًا في السيناريو',
      },
    ],
    receivables: [
      {
        id: 'demo-receivable-usd',
        debtorName: 'عميل عمل حر — تجريبي',
        originalAmount: 100,
        currency: 'USD',
        rateAtCreation: 130,
        collectedAmount: 25,
        remainingAmount: 75,
        startDate: day(-14),
        expectedCollectionDate: day(7),
        status: 'partial',
        notes: 'مستحق افتتاحي؛ تم تحصيل 25 دولارًا في محفظة الدولار',
      },
      {
        id: 'demo-receivable-try',
        debtorName: 'عميل بالليرة التركية — تجريبي',
        originalAmount: 500,
        currency: 'TRY',
        rateAtCreation: 2.8,
        collectedAmount: 0,
        remainingAmount: 500,
        startDate: day(-7),
        expectedCollectionDate: day(9),
        status: 'pending',
      },
    ],
    associations: [
      {
        id: 'demo-association',
        title: 'جمعية الأقارب التجريبية',
        payoutTurnAmount: 1000,
        currency: 'SYP',
        frequency: 'monthly',
        totalInstallments: 10,
        startDate: day(-2),
        myTurnOrder: 2,
        expectedPayoutDate: day(28),
        paidInstallmentsCount: 1,
        isPayoutReceived: false,
        notes:
          'القسط الشهري 1000 ل.س؛ سدد القسط الأول فقط. مبلغ الاستلام عند الدور = 1000 × 10 = 10000 ل.س.',
      },
    ],
    budgets: [
      {
        id: 'demo-budget-all',
        type: 'overall',
        monthlyLimit: 50000,
        currency: 'SYP',
        alertThresholdPercent: 80,
      },
      {
        id: 'demo-budget-home',
        type: 'category',
        targetId: 'cat-home',
        monthlyLimit: 6000,
        currency: 'SYP',
        alertThresholdPercent: 80,
      },
      {
        id: 'demo-budget-education',
        type: 'category',
        targetId: 'cat-education',
        monthlyLimit: 8000,
        currency: 'SYP',
        alertThresholdPercent: 80,
      },
      {
        id: 'demo-budget-member',
        type: 'member',
        targetId: 'mem-4',
        monthlyLimit: 3000,
        currency: 'SYP',
        alertThresholdPercent: 80,
      },
    ],
    reminders: [
      {
        id: 'demo-reminder-mobile',
        title: 'موعد شحن خطوط الموبايل خلال 3 أيام',
        date: day(3),
        type: 'bill',
        isRead: false,
        isSystem: true,
        linkedId: 'demo-rec-mobile',
      },
      {
        id: 'demo-reminder-debt',
        title: 'المتبقي للبقالة 4500 ليرة سورية جديدة',
        date: day(5),
        type: 'debt',
        isRead: false,
        isSystem: true,
        linkedId: 'demo-debt-grocery',
      },
      {
        id: 'demo-reminder-receivable',
        title: 'تحصيل المتبقي من العميل: 75 دولارًا',
        date: day(7),
        type: 'receivable',
        isRead: false,
        isSystem: true,
        linkedId: 'demo-receivable-usd',
      },
    ],
  };
}
