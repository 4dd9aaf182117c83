import { useState } from 'react';
import { formatIsoDateTimeMinutes } from '../core/dates';
import { householdStore } from '../core/householdStore';
import { rateToSyp } from '../core/money';
import { useHouseholdStore } from '../shell/hooks';
import { type EntryType, type EntryValues } from './entryForm';
import { EntryDialog } from './TransactionForm';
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
  const rates = useHouseholdStore((state) => state.exchangeRates);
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

  // Each type button sets its own category; only a category that changes clears the subcategory.
  const chooseType = (type: EntryType) => {
    const categoryId = type === 'expense' ? 'cat-home' : 'cat-inc-salary';
    change(categoryId === values.categoryId ? { type } : { type, categoryId, subcategory: '' });
  };

  const close = () => householdStore.getState().setIsQuickAddOpen(false);

  return (
    <EntryDialog
      title="تسجيل حركة مالية سريعة"
      lead="إدخال مباشر للدخل أو المصروف بأي عملة"
      variant="quick"
      onClose={close}
      send={async (payload) => {
        await householdStore.getState().addTransaction(payload);
        setState((current) => ({
          ...current,
          dateTouched: false,
          values: { ...current.values, amount: '', payeeOrSource: '', notes: '' },
        }));
        close();
      }}
      values={values}
      onChange={change}
      typeLabels={['تسجيل مصروف (-)', 'تسجيل دخل (+)']}
      onTypeChange={chooseType}
      previewLabel="القيمة المكافئة بالليرة السورية:"
      rate={rateToSyp(rates, values.currency, 'proposal')}
      submitLabel="حفظ العملية وإضافتها للميزانية"
    />
  );
}
