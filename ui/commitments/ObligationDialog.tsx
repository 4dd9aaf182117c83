// The one dialog through which every change to a recurring or annual obligation passes: edit (or
// add), pay, start the next cycle, undo a payment and delete. Undo and delete take two steps and a
// typed word.
import { useId, useState, type FormEvent, type ReactNode } from 'react';
import { formatDateDmy, isValidIsoDate } from '../core/dates';
import { errorText } from '../core/errorText';
import { householdStore } from '../core/householdStore';
import type { RecurringFrequency } from '../core/model';
import { nextDueDate } from '../core/obligations';
import { walletsOfCurrency } from '../core/walletChoice';
import { DatePartsPicker } from '../shell/DatePartsPicker';
import { DialogFrame } from '../shell/DialogFrame';
import { AmountInput, CurrencySelect, FormField, SelectControl } from '../shell/FormField';
import { Money, moneyText } from '../shell/Money';
import type { ActionRunner } from '../shell/hooks';
import { useHouseholdStore } from '../shell/hooks';
import { layers } from '../shell/layers';
import {
  annualRecord,
  checkPayment,
  cycleAmount,
  findObligation,
  findPayment,
  frequencyLabels,
  isLocked,
  openingFields,
  recurringRecord,
  type Household,
  useHousehold,
  type Obligation,
  type ObligationAction,
  type ObligationFields,
  type ObligationRequest,
} from './obligationForm';

export const obligationTitleId = 'obligation-modal-title';

const invalidDateMessage = 'اختر تاريخ استحقاق صالحًا.';
const invalidPaymentMessage = 'أدخل مبلغًا ضمن المتبقي واختر محفظة بالعملة نفسها.';
const lockedText =
  'المبلغ والعملة والتصنيف والتاريخ والتكرار مقفلة بعد السداد. يمكنك تعديل العنوان والملاحظات؛ للتصحيح المالي ألغِ الدفعة المسموح بها أولًا من سجل الدفعات.';

const submitLabels: Readonly<Record<ObligationAction, string>> = Object.freeze({
  edit: 'حفظ الالتزام',
  pay: 'تأكيد السداد',
  next: 'بدء الدورة دون دفع',
  undo: 'تأكيد إلغاء الدفعة',
  delete: 'تأكيد الحذف',
});

/** The word that confirms the second step. */
const confirmWords: Partial<Record<ObligationAction, string>> = { undo: 'إلغاء', delete: 'حذف' };

function dialogTitle(action: ObligationAction, exists: boolean): string {
  if (action === 'edit') return exists ? 'تعديل الالتزام' : 'إضافة التزام';
  if (action === 'pay') return 'تأكيد سداد الالتزام';
  if (action === 'next') return 'بدء الدورة التالية';
  if (action === 'undo') return 'إلغاء دفعة وتصحيح الرصيد';
  return 'حذف الالتزام';
}

function nextDateOrNull(obligation: Obligation | null): string | null {
  if (obligation?.kind !== 'recurring') return null;
  try {
    return nextDueDate(obligation.record.dueDate, obligation.record.frequency);
  } catch {
    return null;
  }
}

export interface ObligationDialogProps {
  request: ObligationRequest;
  runner: ActionRunner;
  /** True while this view's action runs or the container saves: every control is disabled. */
  locked: boolean;
  onClose: () => void;
}

/** Mounted afresh for every opening, so each one starts at step 1 with the obligation's fields. */
export function ObligationDialog({ request, runner, locked, onClose }: ObligationDialogProps) {
  const data = useHousehold();
  const hidden = useHouseholdStore((state) => state.security.hideAmountsOnHome);
  const [fields, setFields] = useState<ObligationFields>(() =>
    openingFields(householdStore.getState(), request),
  );
  const [step, setStep] = useState<1 | 2>(1);
  const [typedWord, setTypedWord] = useState('');
  const [error, setError] = useState('');
  const wordId = useId();

  const { action, kind } = request;
  const obligation = findObligation(data, kind, request.id);
  const word = confirmWords[action];
  const change = (patch: Partial<ObligationFields>) =>
    setFields((current) => ({ ...current, ...patch }));
  const money = (amount: number, currency: string) => (
    <Money amount={amount} currency={currency} hidden={hidden} />
  );

  /** Runs one change; the dialog closes once it has succeeded and shows why when it failed. */
  const send = (work: () => Promise<void>) => {
    let succeeded = false;
    void runner
      .runAction(async () => {
        setError('');
        try {
          await work();
          succeeded = true;
        } catch (failure) {
          setError(errorText(failure));
          throw failure;
        }
      })
      .then(() => {
        if (succeeded) onClose();
      });
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (locked) return;
    const store = householdStore.getState();
    if (word !== undefined) {
      // Nothing happens before the second step or with any other text than the word itself.
      if (step !== 2 || typedWord !== word) return;
      if (action === 'undo') {
        send(() => store.undoObligationPayment(request.transactionId ?? ''));
      } else if (kind === 'recurring') {
        send(() => store.deleteRecurringExpense(request.id ?? ''));
      } else {
        send(() => store.deleteAnnualExpense(request.id ?? ''));
      }
      return;
    }
    if (action === 'edit') {
      send(async () => {
        if (!isValidIsoDate(fields.date)) throw new Error(invalidDateMessage);
        if (kind === 'recurring') {
          const record = recurringRecord(fields);
          await (obligation
            ? store.updateRecurringExpense(obligation.record.id, record)
            : store.addRecurringExpense(record));
        } else {
          const record = annualRecord(fields);
          await (obligation
            ? store.updateAnnualExpense(obligation.record.id, record)
            : store.addAnnualExpense(record));
        }
      });
    } else if (action === 'pay') {
      send(async () => {
        const payment = obligation && checkPayment(store, obligation, fields);
        if (!obligation || !payment?.valid) throw new Error(invalidPaymentMessage);
        await (obligation.kind === 'recurring'
          ? store.payRecurringExpense(obligation.record.id, fields.walletId)
          : store.payAnnualExpense(obligation.record.id, payment.amount, fields.walletId));
      });
    } else {
      send(() => store.startNextRecurringCycle(request.id ?? ''));
    }
  };

  let body: ReactNode;
  let canSubmit = !locked;
  if (action === 'edit') {
    body = (
      <EditFields
        kind={kind}
        fields={fields}
        locked={isLocked(data, obligation)}
        data={data}
        onChange={change}
      />
    );
  } else if (action === 'pay') {
    const payment = obligation && checkPayment(data, obligation, fields);
    canSubmit = canSubmit && payment?.valid === true;
    body = obligation && payment && (
      <PayFields
        obligation={obligation}
        fields={fields}
        data={data}
        hidden={hidden}
        stillDue={payment.stillDue}
        preview={payment.valid ? payment : null}
        onChange={change}
      />
    );
  } else if (action === 'next') {
    const next = nextDateOrNull(obligation);
    body = obligation && (
      <div className="obligation-dialog__text">
        <p>{`الاستحقاق الحالي: ${formatDateDmy(obligation.kind === 'recurring' ? obligation.record.dueDate : '')}`}</p>
        {next !== null && <p>{`الاستحقاق الجديد: ${formatDateDmy(next)}`}</p>}
        <p>
          ستصبح الدورة الجديدة غير مسددة. لن يخصم أي مبلغ، وستبقى الدفعات السابقة وآخر تاريخ سداد
          محفوظة. بعد البدء لا يمكن إلغاء دفعة الدورة السابقة من هذه الشاشة.
        </p>
      </div>
    );
  } else if (action === 'undo') {
    const payment = findPayment(data, request.transactionId);
    const wallet = payment && data.wallets.find((w) => w.id === payment.walletId);
    canSubmit = canSubmit && step === 2 && typedWord === word;
    body = (
      <div className="obligation-dialog__text">
        {payment && (
          <p>
            {'ستُحذف حركة الدفعة ويُرد مبلغها الأصلي '}
            {money(payment.amount, payment.originalCurrency)}
            {` إلى ${wallet?.name ?? 'المحفظة الأصلية'} دون استخدام سعر الصرف الحالي.`}
          </p>
        )}
        {payment && wallet && (
          <p>
            {'الرصيد بعد الإلغاء: '}
            {money(wallet.balance + payment.amount, wallet.currency)}
          </p>
        )}
        <p>سيعود المبلغ مستحقًا، وتُفتح الدورة الحالية مجددًا إن كانت دورية.</p>
      </div>
    );
  } else {
    canSubmit = canSubmit && step === 2 && typedWord === word;
    body = (
      <div className="obligation-dialog__text">
        <p>سيُحذف هذا الالتزام غير المرتبط بدفعات نهائيًا. لن تتغير أرصدة المحافظ.</p>
        <p>لا يسمح بحذف سجلات السداد التاريخية أو الالتزامات المرتبطة بحركات.</p>
      </div>
    );
  }

  const showSubmit = word === undefined || step === 2;
  const danger = word !== undefined;

  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      title={dialogTitle(action, obligation !== null)}
      titleId={obligationTitleId}
      onClose={onClose}
      closeDisabled={locked}
      onEscape={locked ? undefined : onClose}
      className={`obligation-dialog${danger ? ' obligation-dialog--danger' : ''}`}
    >
      {action !== 'edit' && (
        <p className="obligation-dialog__subject">
          {obligation?.record.title ?? 'الالتزام غير موجود'}
        </p>
      )}
      <form className="obligation-dialog__form" onSubmit={submit}>
        {/* The column of a view's form card, from the shell's view page. */}
        <fieldset className="view-form__fields" disabled={locked}>
          {body}
          {word !== undefined && step === 2 && (
            <div className="form-field">
              <label className="form-field__label" htmlFor={wordId}>
                {`اكتب «${word}» لتأكيد العملية`}
              </label>
              <input
                id={wordId}
                className="form-control"
                type="text"
                autoComplete="off"
                value={typedWord}
                onChange={(event) => setTypedWord(event.target.value)}
              />
            </div>
          )}
          {error !== '' && (
            <p className="dialog-frame__alert" role="alert">
              {error}
            </p>
          )}
          <div className="obligation-dialog__actions">
            {word !== undefined && step === 1 && (
              <button type="button" className="obligation-dialog__next" onClick={() => setStep(2)}>
                متابعة إلى التأكيد
              </button>
            )}
            {showSubmit && (
              <button
                type="submit"
                className={danger ? 'obligation-dialog__danger' : 'dialog-frame__primary'}
                disabled={!canSubmit}
              >
                {runner.isBusy ? 'جار الحفظ...' : submitLabels[action]}
              </button>
            )}
            <button type="button" className="dialog-frame__secondary" onClick={onClose}>
              رجوع دون تغيير
            </button>
          </div>
        </fieldset>
      </form>
    </DialogFrame>
  );
}

interface EditFieldsProps {
  kind: ObligationRequest['kind'];
  fields: ObligationFields;
  locked: boolean;
  data: Household;
  onChange: (patch: Partial<ObligationFields>) => void;
}

function EditFields({ kind, fields, locked, data, onChange }: EditFieldsProps) {
  const expenseCategories = data.categories.filter((c) => c.type === 'expense');
  const savedElsewhere =
    fields.categoryId !== '' && !expenseCategories.some((c) => c.id === fields.categoryId);
  return (
    <>
      {locked && <p className="obligation-dialog__locked">{lockedText}</p>}
      <FormField label="اسم الالتزام">
        <input
          className="form-control"
          type="text"
          required
          value={fields.title}
          onChange={(event) => onChange({ title: event.target.value })}
        />
      </FormField>
      <div className="form-row">
        <FormField label="المبلغ">
          <AmountInput
            value={fields.amount}
            disabled={locked}
            onChange={(amount) => onChange({ amount })}
          />
        </FormField>
        <FormField label="العملة">
          <CurrencySelect
            value={fields.currency}
            dollarLabel="الدولار (USD)"
            disabled={locked}
            onChange={(currency) => onChange({ currency })}
          />
        </FormField>
      </div>
      <FormField label="تصنيف المصروف">
        <SelectControl
          required
          disabled={locked}
          value={fields.categoryId}
          options={[
            ['', 'اختر التصنيف'],
            ...(savedElsewhere ? [[fields.categoryId, 'التصنيف المحفوظ سابقًا'] as const] : []),
            ...expenseCategories.map((category) => [category.id, category.name] as const),
          ]}
          onChange={(categoryId) => onChange({ categoryId })}
        />
      </FormField>
      <DatePartsPicker
        label="تاريخ الاستحقاق"
        value={fields.date}
        disabled={locked}
        onChange={(date) => onChange({ date })}
      />
      {kind === 'recurring' && (
        <>
          <div className="form-row">
            <FormField label="التكرار">
              <SelectControl
                disabled={locked}
                value={fields.frequency}
                options={(['weekly', 'monthly', 'yearly'] as const).map((frequency) => [
                  frequency,
                  frequencyLabels[frequency],
                ])}
                onChange={(frequency) => onChange({ frequency: frequency as RecurringFrequency })}
              />
            </FormField>
            <FormField label="التنبيه قبل (أيام)">
              <input
                className="form-control"
                type="number"
                inputMode="numeric"
                min="0"
                step="1"
                required
                value={fields.alertDaysBefore}
                onChange={(event) => onChange({ alertDaysBefore: event.target.value })}
              />
            </FormField>
          </div>
          <label className="obligation-dialog__check">
            <input
              type="checkbox"
              disabled={locked}
              checked={fields.isFixed}
              onChange={(event) => onChange({ isFixed: event.target.checked })}
            />
            <span>المبلغ المتوقع ثابت</span>
          </label>
        </>
      )}
      <FormField label="ملاحظات">
        <textarea
          className="form-control"
          rows={3}
          value={fields.notes}
          onChange={(event) => onChange({ notes: event.target.value })}
        />
      </FormField>
    </>
  );
}

interface PayFieldsProps {
  obligation: Obligation;
  fields: ObligationFields;
  data: Household;
  hidden: boolean;
  stillDue: number;
  /** The payment as it would be made, while it is valid. */
  preview: ReturnType<typeof checkPayment> | null;
  onChange: (patch: Partial<ObligationFields>) => void;
}

function PayFields({
  obligation,
  fields,
  data,
  hidden,
  stillDue,
  preview,
  onChange,
}: PayFieldsProps) {
  const { currency } = obligation.record;
  const wallets = walletsOfCurrency(data.wallets, currency);
  const money = (amount: number, code: string) => (
    <Money amount={amount} currency={code} hidden={hidden} />
  );
  return (
    <>
      <p className="obligation-dialog__due">
        {'المتبقي: '}
        {money(stillDue, currency)}
      </p>
      {obligation.kind === 'recurring' ? (
        <p>
          {'سداد كامل مبلغ الدورة الحالية: '}
          {money(cycleAmount(obligation.record), currency)}
        </p>
      ) : (
        <div className="obligation-dialog__amount">
          <FormField label={`مبلغ الدفعة (${currency})`}>
            <AmountInput
              value={fields.amount}
              max={stillDue}
              onChange={(amount) => onChange({ amount })}
            />
          </FormField>
          <button
            type="button"
            className="dialog-frame__secondary"
            onClick={() => onChange({ amount: String(stillDue) })}
          >
            سداد كامل المتبقي
          </button>
        </div>
      )}
      <FormField label={`الدفع من محفظة (${currency})`}>
        <SelectControl
          required
          value={wallets.some((w) => w.id === fields.walletId) ? fields.walletId : ''}
          options={[
            ['', 'اختر المحفظة'],
            ...wallets.map(
              (wallet) =>
                [
                  wallet.id,
                  `${wallet.name} — ${moneyText(wallet.balance, wallet.currency, hidden)}`,
                ] as const,
            ),
          ]}
          onChange={(walletId) => onChange({ walletId })}
        />
      </FormField>
      {wallets.length === 0 && (
        <p className="obligation-dialog__warning">
          لا توجد محفظة بعملة الالتزام. أضف محفظة بهذه العملة من قسم المحافظ أولًا.
        </p>
      )}
      {preview?.wallet && (
        <div className="obligation-dialog__preview">
          <p>
            {'سيُخصم '}
            {money(preview.amount, currency)}
            {` من ${preview.wallet.name}.`}
          </p>
          <p>
            {'رصيد المحفظة بعد السداد: '}
            {money(preview.wallet.balance - preview.amount, currency)}
          </p>
          <p>
            {'المتبقي بعد السداد: '}
            {money(Math.max(0, stillDue - preview.amount), currency)}
          </p>
        </div>
      )}
      <p className="obligation-dialog__note">
        يُحفظ السداد وحركة المصروف ورصيد المحفظة معًا. الرصيد السالب مسموح؛ لا يجري تحويل نقدي بين
        العملات.
      </p>
    </>
  );
}
