import { describe, expect, it } from 'vitest';
import type { Transaction } from './model';
import { transactionDescription, transactionTypeLabel } from './transactionText';

describe('transaction texts', () => {
  it.each([
    ['income', 'دخل'],
    ['expense', 'مصروف'],
    ['transfer', 'تحويل'],
    ['other', 'تحويل'],
  ])('labels %s as %s', (type, label) => {
    expect(transactionTypeLabel(type)).toBe(label);
  });

  it.each<[Partial<Transaction>, string]>([
    [{ payeeOrSource: 'البركة', notes: 'خبز' }, 'البركة\nخبز'],
    [{ payeeOrSource: 'البركة', notes: 'البركة' }, 'البركة'],
    [{ notes: 'خبز' }, 'خبز'],
    [{ payeeOrSource: '', notes: '' }, '—'],
    [{}, '—'],
  ])('describes %o as %j', (fields, expected) => {
    expect(transactionDescription(fields)).toBe(expected);
  });
});
