// The entry form both transaction dialogs share: type, amount and currency, category, member,
// wallet, nature, payee, notes and the date-time, with the SYP value of a foreign amount.
import { ArrowDownCircle, ArrowUpCircle } from 'lucide-react';
import { useId, type FormEvent, type ReactNode } from 'react';
import { isValidIsoDateTime } from '../core/dates';
import type { Currency } from '../core/model';
import { formatMoney, toBaseAmount } from '../core/money';
import { decimalOrZero } from '../core/numberText';
import type { TransactionDraft } from '../core/posting';
import { walletsOfCurrency } from '../core/walletChoice';
import { DatePartsPicker } from '../shell/DatePartsPicker';
import { DialogFrame } from '../shell/DialogFrame';
import { FormField, SelectControl } from '../shell/FormField';
import { layers } from '../shell/layers';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import {
  categoriesOfType,
  categoryInUse,
  entryPayload,
  invalidDateTimeMessage,
  walletInUse,
  type EntryType,
  type EntryValues,
} from './entryForm';
import './TransactionForm.css';

const textFields: ReadonlyArray<readonly ['payeeOrSource' | 'notes', string, string]> = [
  ['payeeOrSource', 'الجهة / المتجر', 'مثال: سوبرماركت البركة'],
  ['notes', 'ملاحظات إضافية', 'تفاصيل العملية...'],
];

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
  const offeredWallets = walletsOfCurrency(wallets, values.currency);
  const walletId = walletInUse(wallets, values);
  const amount = decimalOrZero(values.amount);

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

        {/* The visible label names the pair; each list has a name of its own. */}
        <div className="form-field" role="group" aria-labelledby={`${formId}-category`}>
          <span className="form-field__label" id={`${formId}-category`}>
            التصنيف رئيسي وفرعي *
          </span>
          <div className="form-row">
            <SelectControl
              aria-label="التصنيف الرئيسي"
              required
              value={categoryId}
              options={offeredCategories.map((category) => [category.id, category.name])}
              onChange={(id) => onChange({ categoryId: id, subcategory: '' })}
            />
            <SelectControl
              aria-label="التصنيف الفرعي"
              value={values.subcategory}
              options={[
                ['', '(تصنيف فرعي اختياري)'],
                ...subcategoryChoices.map((name) => [name, name] as const),
              ]}
              onChange={(subcategory) => onChange({ subcategory })}
            />
          </div>
        </div>

        <div className="form-row">
          <FormField label="فرد الأسرة المرتبط">
            <SelectControl
              value={values.memberId}
              options={[
                ['', 'مصروف عام للأسرة'],
                ...members.map((m) => [m.id, `${m.name} (${m.relation})`] as const),
              ]}
              onChange={(memberId) => onChange({ memberId })}
            />
          </FormField>
          <FormField label="المحفظة / الصندوق">
            <SelectControl
              required
              value={walletId}
              options={
                offeredWallets.length === 0
                  ? [['', 'أنشئ محفظة بعملة المبلغ أولًا']]
                  : offeredWallets.map((w) => [
                      w.id,
                      `${w.name} (${formatMoney(w.balance, w.currency)})`,
                    ])
              }
              onChange={(id) => onChange({ walletId: id })}
            />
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
          {textFields.map(([key, label, placeholder]) => (
            <FormField key={key} label={label}>
              <input
                className="form-control"
                type="text"
                placeholder={placeholder}
                value={values[key]}
                onChange={(event) => onChange({ [key]: event.target.value })}
              />
            </FormField>
          ))}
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

export interface EntryDialogProps extends Omit<TransactionFormProps, 'busy' | 'onSubmit'> {
  title: string;
  lead: string;
  variant: 'quick' | 'edit';
  onClose: () => void;
  /** Saves the entry; a failure keeps the dialog open with its values. */
  send: (payload: TransactionDraft) => Promise<void>;
}

/** A transaction dialog: the form in the dialog frame, sent as one job of its action runner. */
export function EntryDialog({ title, lead, variant, onClose, send, ...form }: EntryDialogProps) {
  const categories = useHouseholdStore((state) => state.categories);
  const wallets = useHouseholdStore((state) => state.wallets);
  const { isBusy, runAction } = useActionRunner();
  const { values, rate } = form;

  const save = () => {
    if (decimalOrZero(values.amount) <= 0) return;
    void runAction(async () => {
      if (!isValidIsoDateTime(values.dateTime)) throw new Error(invalidDateTimeMessage);
      const walletId = walletInUse(wallets, values);
      await send(entryPayload(values, rate, walletId, categoryInUse(categories, values)));
    });
  };

  const Icon = values.type === 'income' ? ArrowUpCircle : ArrowDownCircle;
  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      title={title}
      icon={
        <Icon
          className={`entry-dialog__icon entry-dialog__icon--${values.type}`}
          size={22}
          aria-hidden="true"
        />
      }
      onClose={onClose}
      closeDisabled={isBusy}
      onEscape={isBusy ? undefined : onClose}
      className={`entry-dialog entry-dialog--${variant}`}
    >
      <p className="entry-dialog__lead">{lead}</p>
      <TransactionForm {...form} busy={isBusy} onSubmit={save} />
    </DialogFrame>
  );
}
