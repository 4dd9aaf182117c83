import { useState } from 'react';
import { formatIsoDateTimeMinutes } from '../core/dates';
import { householdStore } from '../core/householdStore';
import type { Transaction } from '../core/model';
import { formatPlainRate } from '../core/money';
import { useHouseholdStore } from '../shell/hooks';
import {
  categoriesOfType,
  editRate,
  valuesFromTransaction,
  type EntryType,
  type EntryValues,
} from './entryForm';
import { EntryDialog } from './TransactionForm';
/** Corrects one stored income or expense; open while the container holds it. */
export function EditTransactionDialog() {
  const editing = useHouseholdStore((state) => state.editingTransaction);
  const categories = useHouseholdStore((state) => state.categories);
  const wallets = useHouseholdStore((state) => state.wallets);
  const rates = useHouseholdStore((state) => state.exchangeRates);
  const [loaded, setLoaded] = useState<Transaction | null>(null);
  const [values, setValues] = useState<EntryValues | null>(null);

  // Each transaction set for editing loads its values afresh.
  if (editing !== loaded) {
    setLoaded(editing);
    if (editing) {
      setValues(valuesFromTransaction(editing, categories, wallets, formatIsoDateTimeMinutes));
    }
  }

  if (!editing || !values) return null;

  const change = (patch: Partial<EntryValues>) =>
    setValues((current) => (current ? { ...current, ...patch } : current));

  const chooseType = (type: EntryType) => {
    if (type === values.type) return;
    const first = categoriesOfType(categories, type)[0];
    change(first ? { type, categoryId: first.id, subcategory: '' } : { type });
  };

  const close = () => householdStore.getState().setEditingTransaction(null);
  const { rate, isStored } = editRate(rates, editing, values.currency);
  const previewLabel = `القيمة المكافئة بالليرة السورية (${
    isStored ? 'بسعر العملية المثبّت' : 'بسعر الصرف الحالي'
  }: ${formatPlainRate(rate)})`;

  return (
    <EntryDialog
      title="تعديل العملية المالية"
      lead="تعديل التفاصيل، المبلغ، التصنيف والمحفظة"
      variant="edit"
      onClose={close}
      send={async (payload) => {
        await householdStore.getState().updateTransaction(editing.id, payload);
        close();
      }}
      values={values}
      onChange={change}
      typeLabels={['مصروف (-)', 'دخل (+)']}
      onTypeChange={chooseType}
      previewLabel={previewLabel}
      rate={rate}
      submitLabel="حفظ التعديلات"
      extraActions={
        <button type="button" className="entry-form__cancel" onClick={close}>
          إلغاء
        </button>
      }
    />
  );
}
