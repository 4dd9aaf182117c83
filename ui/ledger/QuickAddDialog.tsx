import { ArrowDownCircle, ArrowUpCircle } from 'lucide-react';
import { useState } from 'react';
import { formatIsoDateTimeMinutes, isValidIsoDateTime } from '../core/dates';
import { householdStore } from '../core/householdStore';
import { DialogFrame } from '../shell/DialogFrame';
import { layers } from '../shell/layers';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import {
  categoryInUse,
  entryPayload,
  invalidDateTimeMessage,
  amountNumber,
  tableRate,
  walletInUse,
  type EntryType,
  type EntryValues,
} from './entryForm';
import { TransactionForm } from './TransactionForm';

interface QuickAddState {
  values: EntryValues;
  /** The user chose the date-time since the last save: reopening keeps it. */
  dateTouched: boolean;
  wasOpen: boolean;
}

function startingValues(): EntryValues {
  const { categories, wallets } = householdStore.getState();
  return {
    type: 'expense',
    amount: '',
    currency: 'SYP',
    categoryId: categories[0]?.id ?? 'cat-home',
    subcategory: '',
    memberId: '',
    walletId: wallets[0]?.id ?? 'wal-syp',
    isEssential: true,
    payeeOrSource: '',
    notes: '',
    dateTime: formatIsoDateTimeMinutes(new Date()),
  };
}

/** Records one income or expense; its values stay with the layout between openings. */
export function QuickAddDialog() {
  const isOpen = useHouseholdStore((state) => state.isQuickAddOpen);
  const categories = useHouseholdStore((state) => state.categories);
  const wallets = useHouseholdStore((state) => state.wallets);
  const rates = useHouseholdStore((state) => state.exchangeRates);
  const { isBusy, runAction } = useActionRunner();
  const [state, setState] = useState<QuickAddState>(() => ({
    values: startingValues(),
    dateTouched: false,
    wasOpen: false,
  }));

  // Each opening dates the entry now, unless the user chose another time since the last save.
  if (isOpen !== state.wasOpen) {
    const refresh = isOpen && !state.dateTouched;
    setState({
      ...state,
      wasOpen: isOpen,
      values: refresh
        ? { ...state.values, dateTime: formatIsoDateTimeMinutes(new Date()) }
        : state.values,
    });
  }

  if (!isOpen) return null;
  const { values } = state;

  const change = (patch: Partial<EntryValues>) =>
    setState((current) => ({
      ...current,
      values: { ...current.values, ...patch },
      dateTouched: current.dateTouched || 'dateTime' in patch,
    }));

  const chooseType = (type: EntryType) =>
    change({
      type,
      categoryId: type === 'expense' ? 'cat-home' : 'cat-inc-salary',
      subcategory: '',
    });

  const close = () => householdStore.getState().setIsQuickAddOpen(false);
  const rate = tableRate(rates, values.currency);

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
      await householdStore.getState().addTransaction(payload);
      setState((current) => ({
        ...current,
        dateTouched: false,
        values: { ...current.values, amount: '', payeeOrSource: '', notes: '' },
      }));
      close();
    });
  };

  const Icon = values.type === 'income' ? ArrowUpCircle : ArrowDownCircle;

  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      title="تسجيل حركة مالية سريعة"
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
      className="entry-dialog entry-dialog--quick"
    >
      <p className="entry-dialog__lead">إدخال مباشر للدخل أو المصروف بأي عملة</p>
      <TransactionForm
        values={values}
        onChange={change}
        typeLabels={['تسجيل مصروف (-)', 'تسجيل دخل (+)']}
        onTypeChange={chooseType}
        previewLabel="القيمة المكافئة بالليرة السورية:"
        rate={rate}
        submitLabel="حفظ العملية وإضافتها للميزانية"
        busy={isBusy}
        onSubmit={save}
      />
    </DialogFrame>
  );
}
