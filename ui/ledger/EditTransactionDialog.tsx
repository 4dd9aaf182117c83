import { ArrowDownCircle, ArrowUpCircle } from 'lucide-react';
import { useState } from 'react';
import { formatIsoDateTimeMinutes, isValidIsoDateTime } from '../core/dates';
import { householdStore } from '../core/householdStore';
import type { Transaction } from '../core/model';
import { plainNumber } from '../core/money';
import { DialogFrame } from '../shell/DialogFrame';
import { layers } from '../shell/layers';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import {
  amountNumber,
  categoriesOfType,
  categoryInUse,
  editRate,
  entryPayload,
  invalidDateTimeMessage,
  valuesFromTransaction,
  walletInUse,
  type EntryType,
  type EntryValues,
} from './entryForm';
import { TransactionForm } from './TransactionForm';

/** Corrects one stored income or expense; open while the container holds it. */
export function EditTransactionDialog() {
  const editing = useHouseholdStore((state) => state.editingTransaction);
  const categories = useHouseholdStore((state) => state.categories);
  const wallets = useHouseholdStore((state) => state.wallets);
  const rates = useHouseholdStore((state) => state.exchangeRates);
  const { isBusy, runAction } = useActionRunner();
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
  }: ${plainNumber(rate)})`;

  const save = () => {
    if (amountNumber(values.amount) <= 0) return;
    void runAction(async () => {
      if (!isValidIsoDateTime(values.dateTime)) throw new Error(invalidDateTimeMessage);
      const payload = entryPayload(
        values,
        rate,
        walletInUse(wallets, values),
        categoryInUse(categories, values),
      );
      await householdStore.getState().updateTransaction(editing.id, payload);
      close();
    });
  };

  const Icon = values.type === 'income' ? ArrowUpCircle : ArrowDownCircle;

  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      title="تعديل العملية المالية"
      icon={
        <Icon
          className={`entry-dialog__icon entry-dialog__icon--${values.type}`}
          size={22}
          aria-hidden="true"
        />
      }
      onClose={close}
      closeDisabled={isBusy}
      onEscape={isBusy ? undefined : close}
      className="entry-dialog entry-dialog--edit"
    >
      <p className="entry-dialog__lead">تعديل التفاصيل، المبلغ، التصنيف والمحفظة</p>
      <TransactionForm
        values={values}
        onChange={change}
        typeLabels={['مصروف (-)', 'دخل (+)']}
        onTypeChange={chooseType}
        previewLabel={previewLabel}
        rate={rate}
        submitLabel="حفظ التعديلات"
        busy={isBusy}
        onSubmit={save}
        extraActions={
          <button type="button" className="entry-form__cancel" onClick={close}>
            إلغاء
          </button>
        }
      />
    </DialogFrame>
  );
}
