import { describe, expect, it } from 'vitest';
import { testTransaction } from './testing/transactions';
import { buildSettings } from './buildSettings';
import { defaultSnapshot } from './defaults';
import type { Budget, HouseholdSnapshot } from './model';
import { productInfo } from './productInfo';
import {
  buildStatement,
  budgetStatementPeriod,
  emptyTableText,
  formatStatementAmount,
  formatStatementDate,
  formatStatementNumber,
  frequencyLabel,
  linkedTransactionsSection,
  renderStatementText,
  statementFooterText,
  statementKindLabels,
  statementKinds,
  statusLabel,
  whatsAppShareUrl,
  type Statement,
} from './statements';

const now = new Date(2026, 7, 10, 14, 30);
const commonNotes = (scope: 'section' | 'record') => [
  'تاريخ إعداد الكشف: 10/08/2026 14:30',
  scope === 'section'
    ? 'النطاق: هذا القسم فقط، دون بقية البيانات المالية.'
    : 'النطاق: السجل المحدد وحركاته المرتبطة فقط.',
  'المبالغ بعملاتها المبينة؛ لا تُجمع العملات المختلفة. المكافئ التاريخي للحركات بالليرة السورية وقت تسجيلها.',
];

const tx = testTransaction;

function household(change: (snapshot: HouseholdSnapshot) => void = () => undefined) {
  const snapshot = defaultSnapshot();
  change(snapshot);
  return snapshot;
}

describe('statement cells', () => {
  it.each([
    [1234567.89, '1,234,567.89'],
    [1234567.891, '1,234,567.89'],
    [1.5, '1.5'],
    [0.005, '0.01'],
    [-1234.5, '-1,234.5'],
    [1500, '1,500'],
    [Number.NaN, 'غير متاح'],
    [Number.POSITIVE_INFINITY, 'غير متاح'],
    // What rounds to 0 is written without a sign.
    [-0, '0'],
    [-0.004, '0'],
    [0.004, '0'],
    [-1e-12, '0'],
    [-0.005, '-0.01'],
  ])('writes %d as %s', (value, text) => {
    expect(formatStatementNumber(value)).toBe(text);
  });

  it('puts the currency code after the number, also after "غير متاح"', () => {
    expect(formatStatementAmount(1500, 'USD')).toBe('1,500 USD');
    expect(formatStatementAmount(Number.NaN, 'SYP')).toBe('غير متاح SYP');
  });

  it.each([
    ['2026-08-01', '01/08/2026'],
    [undefined, 'غير محدد'],
    ['', 'غير محدد'],
    ['2026-02-30', 'غير محدد'],
  ])('writes the date %s as %s', (value, text) => {
    expect(formatStatementDate(value)).toBe(text);
  });

  it('names statuses and frequencies, anything else "غير محدد"', () => {
    expect(
      ['active', 'pending', 'partial', 'overdue', 'paid', 'collected', 'cancelled', 'x'].map(
        statusLabel,
      ),
    ).toEqual([
      'قائم',
      'بانتظار السداد',
      'مسدد جزئيًا',
      'متأخر',
      'مسدد',
      'محصل',
      'ملغى',
      'غير محدد',
    ]);
    expect(['monthly', 'weekly', 'yearly', 'daily'].map(frequencyLabel)).toEqual([
      'شهري',
      'أسبوعي',
      'سنوي',
      'غير محدد',
    ]);
  });
});

const debt = {
  id: 'debt-1',
  creditorName: 'أبو سمير',
  originalAmount: 1500,
  currency: 'USD' as const,
  rateAtCreation: 130,
  paidAmount: 500.25,
  remainingAmount: 999.75,
  startDate: '2026-01-15',
  dueDate: '2026-12-01',
  status: 'partial' as const,
};

describe('buildStatement', () => {
  it('titles each kind with its label, in the order of the statements centre', () => {
    expect(
      statementKinds.map((kind) => buildStatement(household(), kind, undefined, now).title),
    ).toEqual([
      'كشف متابعة — الديون المستحقة علينا',
      'كشف متابعة — المبالغ المستحقة لنا',
      'كشف متابعة — الالتزامات الدورية',
      'كشف متابعة — الالتزامات السنوية',
      'كشف متابعة — الميزانيات المحفوظة',
      'كشف متابعة — الجمعيات المالية',
    ]);
    expect(Object.keys(statementKindLabels)).toEqual([...statementKinds]);
  });

  it('lists debts with their linked payments, oldest first, one section per record', () => {
    const data = household((s) => {
      s.debtsPayable = [
        { ...debt, creditorPhone: '0944 000 000', notes: 'قرض <عائلي>' },
        { ...debt, id: 'debt-2', creditorName: 'المصرف', status: 'active' },
      ];
      s.transactions = [
        tx({
          refType: 'debt',
          refId: 'debt-1',
          date: '2026-03-01T10:00:00',
          amount: 300,
          originalCurrency: 'USD',
          amountInBase: 39000,
          payeeOrSource: 'أبو سمير',
          notes: 'دفعة',
        }),
        tx({
          refType: 'debt',
          refId: 'debt-1',
          date: '2026-02-01T10:00:00',
          amount: 200.25,
          originalCurrency: 'USD',
          amountInBase: 26032.5,
        }),
        tx({ refType: 'receivable', refId: 'debt-1' }),
      ];
    });
    const statement = buildStatement(data, 'debts', undefined, now);
    expect(statement.notes).toEqual([
      ...commonNotes('section'),
      'الأصل والمسدد والمتبقي أرصدة محفوظة؛ قد تتضمن أرصدة افتتاحية مسددة لا تظهر في سجل الحركات المتاح.',
    ]);
    expect(statement.columns).toEqual([
      'الجهة',
      'الهاتف',
      'الأصل',
      'المسدد',
      'المتبقي',
      'العملة',
      'البداية',
      'الاستحقاق',
      'الحالة',
      'الملاحظات',
    ]);
    expect(statement.rows).toEqual([
      [
        'أبو سمير',
        '0944 000 000',
        '1,500',
        '500.25',
        '999.75',
        'USD',
        '15/01/2026',
        '01/12/2026',
        'مسدد جزئيًا',
        'قرض <عائلي>',
      ],
      ['المصرف', '—', '1,500', '500.25', '999.75', 'USD', '15/01/2026', '01/12/2026', 'قائم', '—'],
    ]);
    expect(statement.details).toEqual([
      {
        title: 'الحركات المسجلة المرتبطة: أبو سمير',
        columns: ['التاريخ', 'النوع', 'المبلغ الأصلي', 'المكافئ التاريخي SYP', 'الجهة / الملاحظات'],
        rows: [
          ['01/02/2026', 'مصروف', '200.25 USD', '26,032.5 SYP', '—'],
          ['01/03/2026', 'مصروف', '300 USD', '39,000 SYP', 'أبو سمير\nدفعة'],
        ],
      },
      {
        title: 'الحركات المسجلة المرتبطة: المصرف',
        columns: ['التاريخ', 'النوع', 'المبلغ الأصلي', 'المكافئ التاريخي SYP', 'الجهة / الملاحظات'],
        rows: [],
      },
    ]);
  });

  it('gives a record that no longer exists its notes, headings and the empty text, no details', () => {
    const data = household((s) => {
      s.debtsPayable = [debt];
    });
    const statement = buildStatement(data, 'debts', 'debt-gone', now);
    expect(statement.notes).toEqual([
      ...commonNotes('record'),
      'الأصل والمسدد والمتبقي أرصدة محفوظة؛ قد تتضمن أرصدة افتتاحية مسددة لا تظهر في سجل الحركات المتاح.',
    ]);
    expect(statement.columns).toHaveLength(10);
    expect(statement.rows).toEqual([]);
    expect(statement.details).toEqual([]);
    expect(renderStatementText(statement)).toContain(
      `الجهة | الهاتف | الأصل | المسدد | المتبقي | العملة | البداية | الاستحقاق | الحالة | الملاحظات\n${emptyTableText}`,
    );
  });

  it('names receivables by their own statuses and takes only the given record', () => {
    const data = household((s) => {
      s.receivables = (['pending', 'partial', 'overdue', 'collected'] as const).map(
        (status, n) => ({
          id: `rcv-${n}`,
          debtorName: `مدين ${n}`,
          originalAmount: 10,
          currency: 'TRY',
          rateAtCreation: 2.8,
          collectedAmount: 4,
          remainingAmount: 6,
          startDate: '2026-01-01',
          expectedCollectionDate: 'بعد الصيف',
          status,
        }),
      );
    });
    const all = buildStatement(data, 'receivables', undefined, now);
    expect(all.columns[3]).toBe('المحصل');
    expect(all.rows.map((row) => row[8])).toEqual([
      'بانتظار التحصيل',
      'محصل جزئيًا',
      'متأخر',
      'محصل',
    ]);
    expect(all.rows[0][7]).toBe('غير محدد');
    const one = buildStatement(data, 'receivables', 'rcv-2', now);
    expect(one.rows.map((row) => row[0])).toEqual(['مدين 2']);
    expect(one.details?.map((section) => section.title)).toEqual([
      'الحركات المسجلة المرتبطة: مدين 2',
    ]);
  });

  it('lists recurring bills with their current cycle', () => {
    const data = household((s) => {
      s.recurringExpenses = [
        {
          id: 'rec-1',
          title: 'الكهرباء',
          categoryId: 'cat-bills',
          expectedAmount: 45000,
          currency: 'SYP',
          frequency: 'monthly',
          dueDate: '2026-08-20',
          alertDaysBefore: 3,
          isFixed: true,
          status: 'pending',
        },
      ];
    });
    const statement = buildStatement(data, 'recurring', undefined, now);
    expect(statement.rows).toEqual([
      ['الكهرباء', 'شهري', '20/08/2026', '45,000 SYP', 'بانتظار السداد', 'غير محدد', '—'],
    ]);
    expect(statement.notes.at(-1)).toBe(
      'الحالة تخص الدورة الحالية فقط؛ تبقى دفعات الدورات السابقة في الحركات المرتبطة. المبلغ المتوقع ليس مصروفًا جديدًا أو رصيدًا محجوزًا.',
    );
  });

  describe('annual bills', () => {
    const bill = {
      id: 'ann-1',
      title: 'رسوم المدرسة',
      categoryId: 'cat-education',
      totalAmount: 300,
      currency: 'USD' as const,
      targetDate: '2026-12-15',
    };
    const fixedNotes = [
      'المسدد هو المصروفات المرتبطة المسجلة فقط؛ غياب الحركات لا يثبت عدم وجود سداد قديم. المتبقي والتقدير الشهري توقعات وليسا إنفاقًا أو نقدًا محجوزًا.',
      'التقدير الشهري = المتبقي ÷ فرق الأشهر التقويمية حتى الهدف، بحد أدنى شهر واحد للهدف الحالي أو المتأخر؛ لا تُنشأ دفعات مستقبلية.',
    ];

    it('adds up payments in its own currency and estimates the months to the target', () => {
      const data = household((s) => {
        s.annualExpenses = [bill];
        s.transactions = [
          tx({ refType: 'annual', refId: 'ann-1', amount: 100, originalCurrency: 'USD' }),
          tx({
            refType: 'annual',
            refId: 'ann-1',
            type: 'income',
            amount: 7,
            originalCurrency: 'SYP',
          }),
        ];
      });
      const statement = buildStatement(data, 'annual', undefined, now);
      expect(statement.notes).toEqual([...commonNotes('section'), ...fixedNotes]);
      // August to December: 4 months, 200 left.
      expect(statement.rows).toEqual([
        ['رسوم المدرسة', '300 USD', '100 USD', '200 USD', '15/12/2026', '4', '50 USD', '—'],
      ]);
    });

    it('shows "غير متاح" with its note when a linked payment is in another currency', () => {
      const data = household((s) => {
        s.annualExpenses = [bill];
        s.transactions = [
          tx({ refType: 'annual', refId: 'ann-1', amount: 100, originalCurrency: 'USD' }),
          tx({ refType: 'annual', refId: 'ann-1', amount: 13000, originalCurrency: 'SYP' }),
        ];
      });
      const statement = buildStatement(data, 'annual', undefined, now);
      expect(statement.rows[0]).toEqual([
        'رسوم المدرسة',
        '300 USD',
        'غير متاح USD',
        'غير متاح USD',
        '15/12/2026',
        '4',
        'غير متاح USD',
        '—',
      ]);
      expect(statement.notes.slice(-1)).toEqual([
        '«رسوم المدرسة»: تعذر حساب المسدد والمتبقي لوجود دفعات بعملة مختلفة أو مبلغ غير صالح؛ راجع الحركات دون جمعها.',
      ]);
    });

    it('shows a remaining 0 with its note when more than expected was paid, and no months without a target', () => {
      const data = household((s) => {
        s.annualExpenses = [{ ...bill, targetDate: 'قريبًا' }];
        s.transactions = [
          tx({ refType: 'annual', refId: 'ann-1', amount: 350, originalCurrency: 'USD' }),
        ];
      });
      const statement = buildStatement(data, 'annual', undefined, now);
      expect(statement.rows[0].slice(2, 7)).toEqual([
        '350 USD',
        '0 USD',
        'غير محدد',
        'غير متاح',
        'غير متاح USD',
      ]);
      expect(statement.notes.slice(-1)).toEqual([
        '«رسوم المدرسة»: المسدد يتجاوز المتوقع؛ المتبقي المعروض صفر وليس رصيدًا مستردًا.',
      ]);
    });
  });

  describe('budgets', () => {
    const budget = (fields: Partial<Budget>): Budget => ({
      id: 'bud-overall',
      type: 'overall',
      monthlyLimit: 1000,
      currency: 'SYP',
      alertThresholdPercent: 80,
      ...fields,
    });

    it('compares each limit at the current rate with the period expenses that match it', () => {
      const data = household((s) => {
        s.familyProfile.monthStartDay = 5;
        s.familyMembers = [{ id: 'mem-1', name: 'ريم', relation: 'الأم', isActive: true }];
        s.budgets = [
          budget({}),
          budget({
            id: 'b-2',
            type: 'category',
            targetId: 'cat-home',
            monthlyLimit: 10,
            currency: 'USD',
          }),
          budget({ id: 'b-3', type: 'member', targetId: 'mem-1', monthlyLimit: 500 }),
          budget({ id: 'b-4', type: 'category', targetId: '' }),
          budget({ id: 'b-5', type: 'category', targetId: 'cat-gone' }),
        ];
        s.transactions = [
          tx({ amountInBase: 300, date: '2026-08-05T00:00:00', memberId: 'mem-1' }),
          tx({ amountInBase: 900.5, categoryId: 'cat-food', date: '2026-09-04T23:59:00' }),
          tx({ amountInBase: 5000, date: '2026-08-04T23:59:00' }),
          tx({ amountInBase: 7000, date: '2026-09-05T00:00:00' }),
          tx({ type: 'income', amountInBase: 8000 }),
        ];
      });
      const statement = buildStatement(data, 'budgets', undefined, now);
      expect(statement.notes.slice(3)).toEqual([
        'الفترة: 05/08/2026 — 04/09/2026 (الدورة المالية الشهرية الحالية حسب بداية الشهر المحفوظة في ملف الأسرة: يوم 5).',
        'السقف محفوظ بعملته ويحوّل بالسعر المتاح وقت إعداد الكشف، وليس سعرًا تاريخيًا. المصروف الفعلي يجمع amountInBase التاريخي للمصروفات المسجلة في الدورة؛ تغير السعر يؤثر على المقارنة.',
        'السقوف خطط وليست أموالًا محجوزة؛ السالب تجاوز. الميزانيات العامة والتصنيفية والفردية قد تتداخل فلا تُجمع معًا.',
      ]);
      const rateDate = formatStatementDate(
        data.exchangeRates.find((r) => r.code === 'USD')!.updatedAt,
      );
      expect(statement.rows).toEqual([
        [
          'الميزانية العامة',
          '1,000 SYP',
          '1',
          'العملة الأساسية',
          '1,000 SYP',
          '1,200.5 SYP',
          '-200.5 SYP',
        ],
        [
          'تصنيف: الاحتياجات المنزلية',
          '10 USD',
          '130',
          rateDate,
          '1,300 SYP',
          '300 SYP',
          '1,000 SYP',
        ],
        ['فرد: ريم', '500 SYP', '1', 'العملة الأساسية', '500 SYP', '300 SYP', '200 SYP'],
        ['تصنيف: غير محدد', '1,000 SYP', '1', 'العملة الأساسية', '1,000 SYP', '0 SYP', '1,000 SYP'],
        ['تصنيف: غير محدد', '1,000 SYP', '1', 'العملة الأساسية', '1,000 SYP', '0 SYP', '1,000 SYP'],
      ]);
      expect(statement.details).toEqual([]);
    });

    it('lists only the first of two overall budgets, the one every view shows', () => {
      const data = household((s) => {
        s.budgets = [
          budget({ id: 'b-cat', type: 'category', targetId: 'cat-home', monthlyLimit: 5 }),
          budget({ id: 'b-first', monthlyLimit: 2000 }),
          budget({ id: 'b-second', monthlyLimit: 9000 }),
        ];
      });
      const rows = buildStatement(data, 'budgets', undefined, now).rows;
      expect(rows.map((row) => row.slice(0, 2))).toEqual([
        ['تصنيف: الاحتياجات المنزلية', '5 SYP'],
        ['الميزانية العامة', '2,000 SYP'],
      ]);
    });

    it('writes a remainder that comes out as binary dust below zero as 0', () => {
      const data = household((s) => {
        s.budgets = [budget({ monthlyLimit: 0.3 })];
        s.transactions = [tx({ amountInBase: 0.1 }), tx({ amountInBase: 0.2 })];
      });
      const [row] = buildStatement(data, 'budgets', undefined, now).rows;
      expect(row.slice(4)).toEqual(['0.3 SYP', '0.3 SYP', '0 SYP']);
    });

    it('counts the expenses stamped in UTC from the first moment of the period to before its end', () => {
      const stamp = (time: number) => new Date(time).toISOString();
      const start = new Date(2026, 7, 5).getTime();
      const end = new Date(2026, 8, 5).getTime();
      const data = household((s) => {
        s.familyProfile.monthStartDay = 5;
        s.budgets = [budget({})];
        s.transactions = [
          tx({ amountInBase: 1, date: stamp(start - 1) }),
          tx({ amountInBase: 20, date: stamp(start) }),
          tx({ amountInBase: 300, date: stamp(end - 1) }),
          tx({ amountInBase: 4000, date: stamp(end) }),
          tx({ amountInBase: 50000, date: 'not a date' }),
        ];
      });
      const [row] = buildStatement(data, 'budgets', undefined, now).rows;
      expect(row.slice(5)).toEqual(['320 SYP', '680 SYP']);
    });

    it.each([
      ['missing', null, 'غير متاح', 'غير محدد'],
      ['0', 0, 'غير متاح', '01/08/2026'],
      ['negative', -5, 'غير متاح', '01/08/2026'],
    ])('assumes no rate for a TRY budget whose rate is %s', (_, rate, rateText, rateDate) => {
      const data = household((s) => {
        s.exchangeRates = s.exchangeRates.filter((r) => r.code !== 'TRY');
        if (rate !== null) {
          s.exchangeRates.push({
            id: 'rate-try',
            code: 'TRY',
            rateToSYP: rate,
            updatedAt: '2026-08-01',
            source: '',
            isManual: true,
          });
        }
        s.budgets = [budget({ monthlyLimit: 2000, currency: 'TRY' })];
        s.transactions = [tx({ amountInBase: 250 })];
      });
      const statement = buildStatement(data, 'budgets', undefined, now);
      expect(statement.rows).toEqual([
        [
          'الميزانية العامة',
          '2,000 TRY',
          rateText,
          rateDate,
          'غير متاح SYP',
          '250 SYP',
          'غير متاح SYP',
        ],
      ]);
      expect(statement.notes.at(-1)).toBe(
        '«الميزانية العامة»: سعر التحويل غير متاح أو غير صالح؛ لم يُفترض سعر بديل.',
      );
    });

    it.each([
      [31, 1],
      [2.5, 1],
      [28, 28],
    ])('names the start day actually used for a stored %d: day %d', (stored, used) => {
      const data = household((s) => {
        s.familyProfile.monthStartDay = stored;
      });
      const note = buildStatement(data, 'budgets', undefined, now).notes[3];
      expect(note).toContain(`ملف الأسرة: يوم ${used}).`);
    });

    // The names of the days hold in every zone; the tests are sharp where the clocks change
    // (America/New_York: 1 November and 8 March of 2026).
    it.each([
      ['the autumn change', 2, new Date(2026, 10, 1, 12), '02/10/2026 — 01/11/2026'],
      [
        'the autumn change, the month after',
        1,
        new Date(2026, 10, 20, 12),
        '01/11/2026 — 30/11/2026',
      ],
      ['the spring change', 9, new Date(2026, 2, 8, 12), '09/02/2026 — 08/03/2026'],
    ])('ends the period on the calendar day before its end across %s', (_, day, at, text) => {
      const period = budgetStatementPeriod(day, at);
      expect(period.lastDay.getHours()).toBe(0);
      const data = household((s) => {
        s.familyProfile.monthStartDay = day;
      });
      expect(buildStatement(data, 'budgets', undefined, at).notes[3]).toContain(
        `الفترة: ${text} (`,
      );
    });
  });

  it('lists associations with their instalments and what has been paid', () => {
    const data = household((s) => {
      s.associations = [
        {
          id: 'assoc-1',
          title: 'جمعية الجيران',
          payoutTurnAmount: 100000,
          currency: 'SYP',
          frequency: 'monthly',
          totalInstallments: 10,
          startDate: '2026-01-01',
          myTurnOrder: 4,
          expectedPayoutDate: '2026-04-01',
          paidInstallmentsCount: 7,
          isPayoutReceived: false,
        },
      ];
    });
    const statement = buildStatement(data, 'associations', undefined, now);
    expect(statement.rows).toEqual([
      [
        'جمعية الجيران',
        'SYP',
        'شهري',
        '100,000 SYP',
        '1,000,000 SYP',
        '10',
        '7',
        '700,000 SYP',
        '4',
        '01/01/2026',
        '01/04/2026',
        'لم يتم الاستلام',
        '—',
      ],
    ]);
    expect(statement.details?.[0].title).toBe('الحركات المسجلة المرتبطة: جمعية الجيران');
  });

  it('sorts linked transactions by their date text', () => {
    const data = household((s) => {
      s.transactions = [
        tx({ refType: 'association', refId: 'a', date: '2026-05-01', payeeOrSource: 'ثانية' }),
        tx({
          refType: 'association',
          refId: 'a',
          date: '2026-04-30T23:00:00.000Z',
          payeeOrSource: 'أولى',
        }),
      ];
    });
    const section = linkedTransactionsSection(data, 'association', 'a', 'x');
    expect(section.rows.map((row) => row[4])).toEqual(['أولى', 'ثانية']);
  });
});

describe('renderStatementText', () => {
  it('joins the parts by a blank line, one numbered block per row', () => {
    const statement: Statement = {
      title: 'خطة',
      notes: ['ملاحظة'],
      columns: ['البند', ''],
      rows: [
        ['غذاء', '60%', 'زائد'],
        ['ادخار', '20%'],
      ],
      details: [{ title: 'تفاصيل', columns: ['أ', 'ب'], rows: [] }],
    };
    expect(renderStatementText(statement)).toBe(
      [
        productInfo.headerNameAr,
        'خطة',
        'ملاحظة',
        '1.\nالبند: غذاء\nبيان: 60%\nبيان: زائد\n\n2.\nالبند: ادخار\nبيان: 20%',
        `تفاصيل\nأ | ب\n${emptyTableText}`,
        statementFooterText,
      ].join('\n\n'),
    );
    expect(statementFooterText).toBe(
      `تم استخراج هذا الكشف من تطبيق «${productInfo.productNameAr}» — تطوير ${productInfo.company.nameEn}`,
    );
  });
});

describe('whatsAppShareUrl', () => {
  const prefix = `${buildSettings.messagingShareAddress}?text=`;

  it('carries an encoded text of 6,000 characters and none of 6,001', () => {
    // Each Arabic letter takes six characters encoded.
    const text = 'ب'.repeat(999) + 'abcdef';
    expect(encodeURIComponent(text)).toHaveLength(6000);
    expect(whatsAppShareUrl(text)).toBe(prefix + encodeURIComponent(text));
    expect(whatsAppShareUrl(text + 'x')).toBeNull();
  });

  it('has no link for a text that is not valid Unicode', () => {
    expect(whatsAppShareUrl('نص \ud800')).toBeNull();
  });

  it('encodes the whole text as one query value', () => {
    expect(whatsAppShareUrl('a&b=c\n#')).toBe(`${prefix}a%26b%3Dc%0A%23`);
    expect(prefix).toMatch(/^https:\/\//);
  });
});
