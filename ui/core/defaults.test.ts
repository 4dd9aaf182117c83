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
import { arrayCollections, currencies, type HouseholdSnapshot } from './model';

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
    // The key order itself is held by the shared default-snapshot fixture (fixtures.test.ts).
    expect(Object.keys(snapshot)).toEqual(legacyStorageKeys.map(([key]) => key));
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

  // The records' texts and values themselves stand in the shared default-snapshot fixture
  // (fixtures.test.ts), which the host's validator reads too; these cases hold how they relate.
  it('price the default rates at the reference rates of their date', () => {
    expect(defaultExchangeRates.map((rate) => rate.code)).toEqual(currencies);
    for (const rate of defaultExchangeRates) {
      const reference = defaultRatesToSyp[rate.code];
      expect([rate.rateToSYP, rate.buyRate, rate.sellRate]).toEqual([
        reference,
        reference,
        reference,
      ]);
      expect(rate.updatedAt).toBe(`${referenceRateDate}T00:00:00.000Z`);
      // Only the base currency's rate is not the family's own setting.
      expect(rate.isManual).toBe(rate.code !== 'SYP');
    }
    expect(defaultRatesToSyp.SYP).toBe(1);
  });

  it('give every currency one empty wallet, only the first marked default', () => {
    expect(defaultWallets.map((wallet) => wallet.currency)).toEqual(currencies);
    expect(defaultWallets.map((wallet) => wallet.balance)).toEqual([0, 0, 0]);
    expect(defaultWallets.map((wallet) => Object.hasOwn(wallet, 'isDefault'))).toEqual([
      true,
      false,
      false,
    ]);
    expect(defaultWallets[0].isDefault).toBe(true);
    expect(new Set(defaultWallets.map((wallet) => wallet.id)).size).toBe(3);
  });

  it('hold eleven default categories, expenses first, with fifty-three subcategories', () => {
    expect(defaultCategories.map((category) => category.type)).toEqual([
      ...Array<string>(8).fill('expense'),
      ...Array<string>(3).fill('income'),
    ]);
    expect(defaultCategories.flatMap((category) => category.subcategories)).toHaveLength(53);
    expect(new Set(defaultCategories.map((category) => category.id)).size).toBe(11);
    for (const category of defaultCategories) {
      expect(category.isDefault).toBe(true);
      expect(new Set(category.subcategories).size).toBe(category.subcategories.length);
    }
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

  // The two lists come from the file the host is built from; these cases tie them to the
  // snapshot that the interface builds, so that neither can change without the other.
  it('name every part of a snapshot once, with a storage name of its own', () => {
    const parts = Object.keys(defaultSnapshot());
    expect(legacyStorageKeys.map(([key]) => key)).toEqual(parts);
    const names = legacyStorageKeys.map(([, name]) => name);
    expect(new Set(names).size).toBe(parts.length);
    for (const name of names) expect(name).toMatch(/^qelvo_[a-z_]+_v1$/);
  });

  it('list as collections exactly the array parts of a snapshot, in its order', () => {
    const snapshot = defaultSnapshot();
    const arrayParts = Object.keys(snapshot).filter((key) =>
      Array.isArray(snapshot[key as keyof HouseholdSnapshot]),
    );
    expect(arrayCollections).toEqual(arrayParts);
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
