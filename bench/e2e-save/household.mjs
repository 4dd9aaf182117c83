// A household of any size for the save benchmark, the same for the same size: three wallets in
// SYP, USD and TRY, the usual categories, members and commitments, and `transactionCount`
// transactions (most recent first) spread over the three currencies, shaped as the interface
// records them (Arabic texts, ISO times, a linked obligation on some).
//
// The function uses nothing from outside its own body, so its source text can be sent into the
// page and run there (see run.mjs).
export function makeHousehold(transactionCount) {
  // A small fixed-seed generator (mulberry32): the same numbers on every run and in every engine.
  let seed = 0x5eed1234 ^ transactionCount;
  const random = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (list) => list[Math.floor(random() * list.length)];
  const hex = (digits) => {
    let text = '';
    for (let i = 0; i < digits; i += 1) text += Math.floor(random() * 16).toString(16);
    return text;
  };
  // Ids as the interface makes them: a prefix and a version-4 UUID.
  const id = (prefix) =>
    `${prefix}-${hex(8)}-${hex(4)}-4${hex(3)}-${pick(['8', '9', 'a', 'b'])}${hex(3)}-${hex(12)}`;

  const day = 86_400_000;
  const today = Date.UTC(2026, 8, 10, 9, 0, 0);
  const isoDay = (ms) => new Date(ms).toISOString().slice(0, 10);

  const members = [
    { id: 'mem-1', name: 'سامر', relation: 'الأب', isActive: true },
    { id: 'mem-2', name: 'ريم', relation: 'الأم', isActive: true },
    { id: 'mem-3', name: 'ليان', relation: 'الابنة', isActive: true, notes: 'طالبة جامعية' },
  ];
  const wallets = [
    {
      id: 'wal-syp',
      name: 'صندوق البيت (ليرة سورية)',
      currency: 'SYP',
      balance: 2_450_000,
      icon: 'Banknote',
      isDefault: true,
    },
    {
      id: 'wal-usd',
      name: 'محفظة الطوارئ ($ دولار)',
      currency: 'USD',
      balance: 812.5,
      icon: 'DollarSign',
    },
    { id: 'wal-try', name: 'ليرة تركية', currency: 'TRY', balance: 14_300, icon: 'Wallet' },
  ];
  const rates = { SYP: 1, USD: 130, TRY: 2.8 };
  const exchangeRates = [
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
      source: 'إدخال يدوي',
      isManual: true,
    },
    {
      id: 'rate-try',
      code: 'TRY',
      rateToSYP: 2.8,
      buyRate: 2.8,
      sellRate: 2.8,
      updatedAt: '2026-08-01T00:00:00.000Z',
      source: 'إدخال يدوي',
      isManual: true,
    },
  ];
  const expenseCategories = [
    ['cat-home', 'الاحتياجات المنزلية', 'ShoppingBag', '#3b82f6', ['مواد غذائية', 'خبز', 'منظفات']],
    ['cat-bills', 'الفواتير', 'Zap', '#f59e0b', ['كهرباء', 'ماء', 'إنترنت']],
    ['cat-transport', 'المواصلات', 'Car', '#6366f1', ['وقود', 'أجرة']],
    ['cat-health', 'الصحة', 'HeartPulse', '#ef4444', ['أدوية', 'طبيب']],
    ['cat-education', 'التعليم', 'GraduationCap', '#8b5cf6', ['أقساط', 'قرطاسية']],
    ['cat-other', 'أخرى', 'MoreHorizontal', '#64748b', []],
  ];
  const incomeCategories = [
    ['cat-inc-salary', 'راتب شهري', 'Briefcase', '#10b981', []],
    ['cat-inc-extra', 'دخل إضافي', 'PlusCircle', '#14b8a6', ['عمل حر']],
  ];
  const categories = [
    ...expenseCategories.map(([cid, name, icon, color, subcategories]) => ({
      id: cid,
      name,
      icon,
      color,
      type: 'expense',
      isDefault: true,
      subcategories,
    })),
    ...incomeCategories.map(([cid, name, icon, color, subcategories]) => ({
      id: cid,
      name,
      icon,
      color,
      type: 'income',
      isDefault: true,
      subcategories,
    })),
  ];
  const payees = ['الفرن', 'سوق الخضار', 'الصيدلية', 'محطة الوقود', 'البقالة', 'شركة الاتصالات'];
  const notes = ['', 'دفعة من المصروف الشهري', 'مشتريات نهاية الأسبوع', 'حسب الاتفاق مع العائلة'];

  const transactions = [];
  for (let i = 0; i < transactionCount; i += 1) {
    const wallet = wallets[i % 3];
    const currency = wallet.currency;
    const income = random() < 0.15;
    const category = income ? pick(incomeCategories) : pick(expenseCategories);
    const amount =
      currency === 'USD'
        ? Math.round((5 + random() * 400) * 100) / 100
        : currency === 'SYP'
          ? Math.round(2_000 + random() * 400_000)
          : Math.round(50 + random() * 3_000);
    const rate = rates[currency];
    const transaction = {
      id: id('tx'),
      type: income ? 'income' : 'expense',
      amount,
      originalCurrency: currency,
      exchangeRate: rate,
      amountInBase: Math.round(amount * rate * 100) / 100,
      categoryId: category[0],
      walletId: wallet.id,
      // Most recent first: a few per day, going back from today.
      date: new Date(
        today - Math.floor((i * day) / 4) - Math.floor(random() * 3_600_000),
      ).toISOString(),
    };
    if (category[4].length > 0) transaction.subcategory = pick(category[4]);
    if (random() < 0.6) transaction.memberId = pick(members).id;
    if (!income) transaction.payeeOrSource = pick(payees);
    const note = pick(notes);
    if (note) transaction.notes = note;
    if (!income) transaction.isEssential = random() < 0.5;
    transaction.isPaid = true;
    transactions.push(transaction);
  }

  const recurringExpenses = [
    ['الكهرباء', 'cat-bills', 45_000, 'SYP', 'monthly'],
    ['الإنترنت', 'cat-bills', 12, 'USD', 'monthly'],
    ['أجرة المدرسة', 'cat-education', 900, 'TRY', 'monthly'],
  ].map(([title, categoryId, expectedAmount, currency, frequency], n) => ({
    id: id('rec'),
    title,
    categoryId,
    expectedAmount,
    currency,
    frequency,
    dueDate: isoDay(today + (n + 3) * day),
    alertDaysBefore: 3,
    isFixed: true,
    status: 'pending',
  }));
  const annualExpenses = [
    {
      id: id('ann'),
      title: 'رسوم المدرسة',
      categoryId: 'cat-education',
      totalAmount: 300,
      currency: 'USD',
      targetDate: '2026-09-15',
    },
  ];
  const budgets = [
    {
      id: 'bud-overall',
      type: 'overall',
      monthlyLimit: 3_000_000,
      currency: 'SYP',
      alertThresholdPercent: 80,
    },
  ];
  const debtsPayable = [
    {
      id: id('debt'),
      creditorName: 'أبو خالد',
      originalAmount: 200,
      currency: 'USD',
      rateAtCreation: 130,
      paidAmount: 50,
      remainingAmount: 150,
      startDate: '2026-07-01',
      dueDate: '2026-12-01',
      status: 'partial',
    },
  ];
  const receivables = [
    {
      id: id('rec'),
      debtorName: 'ماهر',
      originalAmount: 1000,
      currency: 'TRY',
      rateAtCreation: 2.8,
      collectedAmount: 0,
      remainingAmount: 1000,
      startDate: '2026-07-15',
      expectedCollectionDate: '2026-10-01',
      status: 'pending',
    },
  ];
  const associations = [
    {
      id: id('assoc'),
      title: 'جمعية الجيران',
      payoutTurnAmount: 100_000,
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
  const reminders = [];
  for (let n = 0; n < 20; n += 1) {
    reminders.push({
      id: id('rem'),
      title: `تذكير رقم ${n + 1}`,
      date: isoDay(today - n * 7 * day),
      type: pick(['bill', 'debt', 'exchange']),
      isRead: n > 3,
      isSystem: n % 2 === 0,
    });
  }

  return {
    familyProfile: {
      name: 'عائلة الأمين',
      primaryUser: 'سامر',
      memberCount: 3,
      baseCurrency: 'SYP',
      monthStartDay: 1,
      isConfigured: true,
    },
    familyMembers: members,
    wallets,
    exchangeRates,
    categories,
    transactions,
    recurringExpenses,
    annualExpenses,
    budgets,
    debtsPayable,
    receivables,
    associations,
    reminders,
    security: {
      isPinEnabled: false,
      pinCode: '',
      autoLockMinutes: 5,
      useBiometrics: false,
      hideAmountsOnHome: false,
    },
  };
}
