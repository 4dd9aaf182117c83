import { describe, expect, it } from 'vitest';
import { defaultSnapshot } from './defaults';
import { formatMoney } from './money';
import {
  allocationStatement,
  defaultRationItems,
  incomeAllocationShares,
  incomeInSyp,
  newRationItem,
  rationPayment,
  rationStatement,
  rationTotal,
  rationTotalInUsd,
} from './planning';
import { testRate } from './testing/records';

const rates = [testRate('SYP', 1), testRate('USD', 130), testRate('TRY', 2.8)];

describe('income allocator', () => {
  it('splits 200 USD at 130 into 15,600, 5,200, 2,600 and 2,600 SYP', () => {
    const income = incomeInSyp('200', 'USD', rates);
    expect(incomeAllocationShares.map((share) => share.share * income)).toEqual([
      15600, 5200, 2600, 2600,
    ]);
  });

  it.each([
    ['an unreadable amount as 0', 'abc', 'USD', 0],
    ['an empty amount as 0', '', 'USD', 0],
    ['a negative amount as it is', '-10', 'SYP', -10],
    ['lira at the reference rate when the table has none', '10', 'TRY', 28],
  ] as const)('reads %s', (_, text, currency, syp) => {
    const table = currency === 'TRY' ? rates.slice(0, 2) : rates;
    expect(incomeInSyp(text, currency, table)).toBe(syp);
  });

  it('hands on its plan as a statement of its own', () => {
    expect(allocationStatement('200', 'USD', rates)).toEqual({
      title: 'خطة توزيع الدخل',
      notes: [
        `الدخل المُدخل: ${formatMoney(200, 'USD')}`,
        'خطة تقديرية بأسعار الصرف الحالية، لا تمثل حركات مسجلة أو أموالًا محجوزة. احفظ الكشف قبل مغادرة الصفحة؛ مدخلات الحاسبة مؤقتة.',
      ],
      columns: ['البند', 'النسبة', 'المبلغ بالليرة السورية'],
      rows: [
        ['الأساسيات', '60%', formatMoney(15600)],
        ['الخدمات', '20%', formatMoney(5200)],
        ['الديون', '10%', formatMoney(2600)],
        ['الادخار', '10%', formatMoney(2600)],
      ],
    });
  });
});

describe('ration planner', () => {
  it('starts at 2,555,000 SYP, about 19653.8 USD at 130', () => {
    const total = rationTotal(defaultRationItems);
    expect(total).toBe(2_555_000);
    expect(rationTotalInUsd(total, rates)).toBe('١٩٬٦٥٣٫٨');
    expect(rationTotalInUsd(total, [])).toBe('١٩٬٦٥٣٫٨');
    expect(rationTotalInUsd(1300, [testRate('USD', 13000)])).toBe('٠٫١');
  });

  it.each([
    ['an empty quantity as 1', { quantity: '' }, 1, 500],
    ['a quantity of 0 as 1', { quantity: '0' }, 1, 500],
    ['a decimal quantity and price', { quantity: '2.5', price: '1000.5' }, 2.5, 1000.5],
    ['an unreadable price as 0', { price: 'x' }, 3, 0],
  ])('adds a line with %s', (_, fields, quantity, unitPriceSYP) => {
    expect(newRationItem('6', { name: 'طحين', quantity: '3', price: '500', ...fields })).toEqual({
      id: '6',
      name: 'طحين',
      quantity,
      unit: 'وحدة',
      unitPriceSYP,
      icon: '📦',
    });
  });

  it('posts the bread line as an essential SYP expense from the first SYP wallet', () => {
    const snapshot = defaultSnapshot();
    const wallets = [
      {
        id: 'wal-usd-first',
        name: 'دولار',
        currency: 'USD' as const,
        balance: 0,
        icon: 'DollarSign',
      },
      ...snapshot.wallets,
    ];
    const now = new Date('2026-08-10T09:00:00.000Z');
    expect(rationPayment(defaultRationItems[2], snapshot.categories, wallets, now)).toEqual({
      type: 'expense',
      amount: 225_000,
      originalCurrency: 'SYP',
      exchangeRate: 1,
      categoryId: snapshot.categories.find((c) => c.type === 'expense')!.id,
      walletId: 'wal-syp',
      date: '2026-08-10T09:00:00.000Z',
      isEssential: true,
      notes: 'شراء تموين/احتياجات: ربطات خبز ومياه (30 ربطة/شهر)',
    });
  });

  it('posts to "cat-home" and no wallet when there is no expense category or SYP wallet', () => {
    const payment = rationPayment(defaultRationItems[0], [], []);
    expect([payment.categoryId, payment.walletId]).toEqual(['cat-home', '']);
  });

  it('hands on its list as a statement of its own', () => {
    const items = [
      defaultRationItems[2],
      newRationItem('6', { name: 'طحين', quantity: '2.5', price: '4000' }),
    ];
    expect(rationStatement(items)).toEqual({
      title: 'قائمة المؤونة والمشتريات التقديرية',
      notes: [
        'الأسعار تقديرات قابلة للتعديل وليست تسعيرة سوق معتمدة. القائمة مؤقتة؛ احفظ الكشف قبل مغادرة الصفحة.',
        `الإجمالي التقديري: ${formatMoney(235_000)}`,
      ],
      columns: ['الصنف', 'الكمية', 'الوحدة', 'سعر الوحدة بالليرة', 'الإجمالي بالليرة'],
      rows: [
        ['ربطات خبز ومياه', '30', 'ربطة/شهر', formatMoney(7500), formatMoney(225_000)],
        ['طحين', '2.5', 'وحدة', formatMoney(4000), formatMoney(10_000)],
      ],
    });
  });
});
