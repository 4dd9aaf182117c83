// The entry form both transaction dialogs share: type, amount and currency, category, member,
// wallet, nature, payee, notes and the date-time, with the SYP value of a foreign amount.
import { useId, type FormEvent, type ReactNode } from 'react';
import type { Currency } from '../core/model';
import { formatMoney, toBaseAmount } from '../core/money';
import { DatePartsPicker } from '../shell/DatePartsPicker';
import { FormField } from '../shell/FormField';
import { useHouseholdStore } from '../shell/hooks';
import {
  amountNumber,
  categoriesOfType,
  categoryInUse,
  walletInUse,
  walletsInCurrency,
  type EntryType,
  type EntryValues,
} from './entryForm';
import './TransactionForm.css';

const currencyButtons: ReadonlyArray<readonly [Currency, string]> = [
  ['SYP', 'ل.س'],
  ['USD', '$'],
  ['TRY', '₺'],
];

export interface TransactionFormProps {
  values: EntryValues;
  onChange: (patch: Partial<EntryValues>) => void;
  /** The two type buttons' texts, expense first. */
  typeLabels: readonly [string, string];
  /** What a type button does to the values (the category it picks). */
  onTypeChange: (type: EntryType) => void;
  /** The label of the SYP value line, with its ": " when it carries one. */
  previewLabel: string;
  rate: number;
  submitLabel: string;
  busy: boolean;
  onSubmit: () => void;
  /** Buttons after the submit button. */
  extraActions?: ReactNode;
}

export function TransactionForm({
  values,
  onChange,
  typeLabels,
  onTypeChange,
  previewLabel,
  rate,
  submitLabel,
  busy,
  onSubmit,
  extraActions,
}: TransactionFormProps) {
  const categories = useHouseholdStore((state) => state.categories);
  const wallets = useHouseholdStore((state) => state.wallets);
  const members = useHouseholdStore((state) => state.familyMembers);
  const formId = useId();

  const offeredCategories = categoriesOfType(categories, values.type);
  const categoryId = categoryInUse(categories, values);
  const subcategories = categories.find((c) => c.id === categoryId)?.subcategories ?? [];
  // A stored subcategory the category no longer lists stays visible rather than silently lost.
  const subcategoryChoices =
    values.subcategory !== '' && !subcategories.includes(values.subcategory)
      ? [...subcategories, values.subcategory]
      : subcategories;
  const offeredWallets = walletsInCurrency(wallets, values.currency);
  const walletId = walletInUse(wallets, values);
  const amount = amountNumber(values.amount);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };

  return (
    <form className="entry-form" onSubmit={submit}>
      <fieldset className="entry-form__fields" disabled={busy}>
        <div className="entry-form__types" role="group" aria-label="نوع العملية">
          {(['expense', 'income'] as const).map((type, index) => (
            <button
              key={type}
              type="button"
              className={`entry-form__type entry-form__type--${type}`}
              aria-pressed={values.type === type}
              onClick={() => onTypeChange(type)}
            >
              {typeLabels[index]}
            </button>
          ))}
        </div>

        <div className="entry-form__amount-row">
          <FormField label="المبلغ *" className="entry-form__amount">
            <input
              className="form-control"
              type="number"
              inputMode="decimal"
              step="any"
              min="0.01"
              required
              value={values.amount}
              onChange={(event) => onChange({ amount: event.target.value })}
            />
          </FormField>
          <div className="entry-form__currencies" role="group" aria-label="العملة">
            {currencyButtons.map(([currency, label]) => (
              <button
                key={currency}
                type="button"
                className="entry-form__currency"
                aria-pressed={values.currency === currency}
                onClick={() => onChange({ currency })}
              >
                {label}
              </button>
            ))}
          </div>
        </div>

        {values.currency !== 'SYP' && amount > 0 && (
          <p className="entry-form__preview">
            {previewLabel}{' '}
            <bdi>{formatMoney(toBaseAmount(amount, values.currency, rate), 'SYP')}</bdi>
          </p>
        )}

        <div className="form-field">
          <span className="form-field__label" id={`${formId}-category`}>
            التصنيف رئيسي وفرعي *
          </span>
          <div className="form-row">
            <select
              className="form-control"
              aria-labelledby={`${formId}-category`}
              value={categoryId}
              required
              onChange={(event) => onChange({ categoryId: event.target.value, subcategory: '' })}
            >
              {offeredCategories.map((category) => (
                <option key={category.id} value={category.id}>
                  {category.name}
                </option>
              ))}
            </select>
            <select
              className="form-control"
              aria-label="التصنيف الفرعي"
              value={values.subcategory}
              onChange={(event) => onChange({ subcategory: event.target.value })}
            >
              <option value="">(تصنيف فرعي اختياري)</option>
              {subcategoryChoices.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          </div>
        </div>

        <div className="form-row">
          <FormField label="فرد الأسرة المرتبط">
            <select
              className="form-control"
              value={values.memberId}
              onChange={(event) => onChange({ memberId: event.target.value })}
            >
              <option value="">مصروف عام للأسرة</option>
              {members.map((member) => (
                <option key={member.id} value={member.id}>
                  {`${member.name} (${member.relation})`}
                </option>
              ))}
            </select>
          </FormField>
          <FormField label="المحفظة / الصندوق">
            <select
              className="form-control"
              value={walletId}
              required
              onChange={(event) => onChange({ walletId: event.target.value })}
            >
              {offeredWallets.length === 0 ? (
                <option value="">أنشئ محفظة بعملة المبلغ أولاً</option>
              ) : (
                offeredWallets.map((wallet) => (
                  <option key={wallet.id} value={wallet.id}>
                    {`${wallet.name} (${formatMoney(wallet.balance, wallet.currency)})`}
                  </option>
                ))
              )}
            </select>
          </FormField>
        </div>

        {values.type === 'expense' && (
          <div className="entry-form__nature" role="group" aria-labelledby={`${formId}-nature`}>
            <span className="form-field__label" id={`${formId}-nature`}>
              طبيعة المصروف:
            </span>
            <button
              type="button"
              className="entry-form__choice"
              aria-pressed={values.isEssential}
              onClick={() => onChange({ isEssential: true })}
            >
              ضروري أساسي
            </button>
            <button
              type="button"
              className="entry-form__choice"
              aria-pressed={!values.isEssential}
              onClick={() => onChange({ isEssential: false })}
            >
              قابل للتقليل / كمالي
            </button>
          </div>
        )}

        <div className="form-row">
          <FormField label="الجهة / المتجر">
            <input
              className="form-control"
              type="text"
              placeholder="مثال: سوبرماركت البركة"
              value={values.payeeOrSource}
              onChange={(event) => onChange({ payeeOrSource: event.target.value })}
            />
          </FormField>
          <FormField label="ملاحظات إضافية">
            <input
              className="form-control"
              type="text"
              placeholder="تفاصيل العملية..."
              value={values.notes}
              onChange={(event) => onChange({ notes: event.target.value })}
            />
          </FormField>
        </div>

        <DatePartsPicker
          label="التاريخ والوقت"
          withTime
          value={values.dateTime}
          disabled={busy}
          onChange={(dateTime) => onChange({ dateTime })}
        />

        <div className="entry-form__actions">
          <button type="submit" className="entry-form__submit">
            {submitLabel}
          </button>
          {extraActions}
        </div>
      </fieldset>
    </form>
  );
}
