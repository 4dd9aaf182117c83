// How a transaction is named in the report, the statements and the CSV file.
import type { DeepReadonly, Transaction } from './model';

export function transactionTypeLabel(type: string): string {
  if (type === 'income') return 'دخل';
  if (type === 'expense') return 'مصروف';
  return 'تحويل';
}

/** The payee, and the notes when they say something else, one per line; "—" for neither. */
export function transactionDescription(
  transaction: Pick<DeepReadonly<Transaction>, 'payeeOrSource' | 'notes'>,
): string {
  const payee = transaction.payeeOrSource ?? '';
  const notes = transaction.notes ?? '';
  const parts = [payee, notes === payee ? '' : notes].filter((part) => part !== '');
  return parts.length === 0 ? '—' : parts.join('\n');
}
