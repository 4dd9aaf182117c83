// The two planning tools of the budgets view: the income allocator, which splits an income into
// fixed shares, and the ration and energy planner, a month's provisions priced in SYP. Neither is
// stored; each can be handed on as a statement of its own.
import { deepFreeze } from './deepFreeze';
import type { Category, Currency, DeepReadonly, ExchangeRate, List, Wallet } from './model';
import { formatDecimal, formatMoney, rateToSyp, toBaseAmount } from './money';
import { decimalOrZero } from './numberText';
import type { TransactionDraft } from './posting';
import type { Statement } from './statements';

export interface IncomeAllocationShare {
  share: number;
  card: string;
  tag: string;
  description: string;
  /** The row of the allocator's statement: the item and its percent. */
  statementItem: string;
  statementPercent: string;
}

export const incomeAllocationShares: ReadonlyArray<DeepReadonly<IncomeAllocationShare>> =
  deepFreeze([
    {
      share: 0.6,
      card: '🛒 60% التموين والمعيشة',
      tag: 'الدرجة الأولى',
      description: 'طعام، خبز، غاز، دواء، والمؤونة الأساسية',
      statementItem: 'الأساسيات',
      statementPercent: '60%',
    },
    {
      share: 0.2,
      card: '⚡ 20% الطاقة والفواتير',
      tag: 'التزامات شهرية',
      description: 'أمبيرات، اشتراك إنترنت، مازوت تدفئة، مياه',
      statementItem: 'الخدمات',
      statementPercent: '20%',
    },
    {
      share: 0.1,
      card: '🤝 10% الديون والجمعيات',
      tag: 'سداد التزامات',
      description: 'أقساط الجمعيات العائلية والدكاكين',
      statementItem: 'الديون',
      statementPercent: '10%',
    },
    {
      share: 0.1,
      card: '🪙 10% الادخار والطوارئ',
      tag: 'حفظ القيمة',
      description: 'تحويل سريع لـ $ أو ذهب لتفادي التآكل',
      statementItem: 'الادخار',
      statementPercent: '10%',
    },
  ]);

/** The income in SYP at the table's current rate (the reference rate when it has none). */
export function incomeInSyp(
  amountText: string,
  currency: Currency,
  rates: List<ExchangeRate>,
): number {
  return toBaseAmount(decimalOrZero(amountText), currency, null, rates);
}

/** The allocator's plan as a statement; the inputs are not kept, so the notes say so. */
export function allocationStatement(
  amountText: string,
  currency: Currency,
  rates: List<ExchangeRate>,
): Statement {
  const income = incomeInSyp(amountText, currency, rates);
  return {
    title: 'خطة توزيع الدخل',
    notes: [
      `الدخل المُدخل: ${formatMoney(decimalOrZero(amountText), currency)}`,
      'خطة تقديرية بأسعار الصرف الحالية، لا تمثل حركات مسجلة أو أموالًا محجوزة. احفظ الكشف قبل مغادرة الصفحة؛ مدخلات الحاسبة مؤقتة.',
    ],
    columns: ['البند', 'النسبة', 'المبلغ بالليرة السورية'],
    rows: incomeAllocationShares.map((share) => [
      share.statementItem,
      share.statementPercent,
      formatMoney(share.share * income, 'SYP'),
    ]),
  };
}

/** One line of the planner. */
export interface RationItem {
  id: string;
  name: string;
  quantity: number;
  unit: string;
  unitPriceSYP: number;
  icon: string;
}

export const defaultRationItems: ReadonlyArray<DeepReadonly<RationItem>> = deepFreeze([
  {
    id: '1',
    name: 'جرة غاز منزلية',
    quantity: 1,
    unit: 'جرة/شهر',
    unitPriceSYP: 220000,
    icon: '🔥',
  },
  {
    id: '2',
    name: 'اشتراك أمبيرات / كهرباء',
    quantity: 2,
    unit: 'أمبير/شهر',
    unitPriceSYP: 180000,
    icon: '⚡',
  },
  {
    id: '3',
    name: 'ربطات خبز ومياه',
    quantity: 30,
    unit: 'ربطة/شهر',
    unitPriceSYP: 7500,
    icon: '🍞',
  },
  {
    id: '4',
    name: 'تموين أساسي (زيت، سكر، رز، طحين)',
    quantity: 1,
    unit: 'سلة/شهر',
    unitPriceSYP: 850000,
    icon: '🛒',
  },
  {
    id: '5',
    name: 'مازوت تدفئة / تشغيل',
    quantity: 50,
    unit: 'لتر/شهر',
    unitPriceSYP: 18000,
    icon: '🛢️',
  },
]);

export function rationLineTotal(item: DeepReadonly<RationItem>): number {
  return item.quantity * item.unitPriceSYP;
}

export function rationTotal(items: List<RationItem>): number {
  return items.reduce((sum, item) => sum + rationLineTotal(item), 0);
}

/** The total in dollars at the table's USD rate, with one decimal: "١٩٬٦٥٣٫٨". */
export function rationTotalInUsd(total: number, rates: List<ExchangeRate>): string {
  return formatDecimal(total / rateToSyp(rates, 'USD', 'display'), 1);
}

/** What the family types for a new line. */
export interface RationLineInput {
  name: string;
  quantity: string;
  price: string;
}

/** A new line under the given id: a quantity that reads as 0 or nothing counts as 1. */
export function newRationItem(id: string, input: RationLineInput): RationItem {
  const quantity = decimalOrZero(input.quantity);
  return {
    id,
    name: input.name,
    quantity: quantity === 0 ? 1 : quantity,
    unit: 'وحدة',
    unitPriceSYP: decimalOrZero(input.price),
    icon: '📦',
  };
}

/**
 * A line bought now: an essential SYP expense of its total, in the first expense category and
 * from the first SYP wallet. Without such a wallet the posting refuses with its own message.
 */
export function rationPayment(
  item: DeepReadonly<RationItem>,
  categories: List<Category>,
  wallets: List<Wallet>,
  now: Date = new Date(),
): TransactionDraft {
  return {
    type: 'expense',
    amount: rationLineTotal(item),
    originalCurrency: 'SYP',
    exchangeRate: 1,
    categoryId: categories.find((category) => category.type === 'expense')?.id ?? 'cat-home',
    walletId: wallets.find((wallet) => wallet.currency === 'SYP')?.id ?? '',
    date: now.toISOString(),
    isEssential: true,
    notes: `شراء تموين/احتياجات: ${item.name} (${String(item.quantity)} ${item.unit})`,
  };
}

/** The planner's list as a statement; the list is not kept, so the notes say so. */
export function rationStatement(items: List<RationItem>): Statement {
  return {
    title: 'قائمة المؤونة والمشتريات التقديرية',
    notes: [
      'الأسعار تقديرات قابلة للتعديل وليست تسعيرة سوق معتمدة. القائمة مؤقتة؛ احفظ الكشف قبل مغادرة الصفحة.',
      `الإجمالي التقديري: ${formatMoney(rationTotal(items), 'SYP')}`,
    ],
    columns: ['الصنف', 'الكمية', 'الوحدة', 'سعر الوحدة بالليرة', 'الإجمالي بالليرة'],
    rows: items.map((item) => [
      item.name,
      String(item.quantity),
      item.unit,
      formatMoney(item.unitPriceSYP, 'SYP'),
      formatMoney(rationLineTotal(item), 'SYP'),
    ]),
  };
}
