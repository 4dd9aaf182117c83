import type { FormEvent } from 'react';
import { householdStore } from '../core/householdStore';
import type { Currency } from '../core/model';
import { formatMoney } from '../core/money';
import { amountNumber } from '../ledger/entryForm';
import type { ActionRunner } from '../shell/hooks';
import { useHouseholdStore } from '../shell/hooks';
import { currencyChange, walletCurrencyChoices, walletIconForCurrency } from './walletRules';

export interface WalletEditValues {
  id: string;
  name: string;
  currency: Currency;
  /** As typed. */
  balance: string;
  /** The user accepts that the stored number is read in the new currency (or converted it). */
  acknowledged: boolean;
}

export const acknowledgementNeededMessage =
  'تغيير عملة محفظة ذات رصيد يحتاج إقراراً بأن الرقم سيُعاد تفسيره بالعملة الجديدة، أو تحويل الرصيد بالسعر الحالي.';

export interface WalletEditFormProps {
  values: WalletEditValues;
  onChange: (patch: Partial<WalletEditValues>) => void;
  busy: boolean;
  runAction: ActionRunner['runAction'];
  onSaved: () => void;
  onRefused: (message: string) => void;
  onCancel: () => void;
}

/** Edits a wallet; a change of currency of a wallet holding money must be acknowledged. */
export function WalletEditForm({
  values,
  onChange,
  busy,
  runAction,
  onSaved,
  onRefused,
  onCancel,
}: WalletEditFormProps) {
  const wallets = useHouseholdStore((state) => state.wallets);
  const rates = useHouseholdStore((state) => state.exchangeRates);
  const stored = wallets.find((wallet) => wallet.id === values.id);
  const change = currencyChange(stored, values.currency, rates);
  const blocked = change.kind === 'reinterpreted' && !values.acknowledged;

  const send = (event: FormEvent) => {
    event.preventDefault();
    if (blocked) {
      onRefused(acknowledgementNeededMessage);
      return;
    }
    if (values.name === '') return;
    const { id, name, currency, balance } = values;
    void runAction(async () => {
      await householdStore.getState().updateWallet(id, {
        name,
        currency,
        balance: amountNumber(balance),
        icon: walletIconForCurrency(currency),
      });
      onSaved();
    });
  };

  return (
    <form className="wallets-form" aria-labelledby="wallet-edit-title" onSubmit={send}>
      <h2 className="wallets-form__title" id="wallet-edit-title">
        تعديل المحفظة
      </h2>
      <fieldset className="wallets-form__fields" disabled={busy}>
        <div className="form-row">
          <input
            className="form-control"
            type="text"
            required
            aria-label="اسم المحفظة"
            placeholder="اسم المحفظة"
            value={values.name}
            onChange={(event) => onChange({ name: event.target.value })}
          />
          <select
            className="form-control"
            aria-label="عملة المحفظة"
            value={values.currency}
            onChange={(event) => onChange({ currency: event.target.value as Currency })}
          >
            {walletCurrencyChoices.map(([currency, label]) => (
              <option key={currency} value={currency}>
                {label}
              </option>
            ))}
          </select>
          <input
            className="form-control"
            type="number"
            inputMode="decimal"
            step="any"
            aria-label="الرصيد الحالي"
            placeholder="الرصيد الحالي"
            value={values.balance}
            onChange={(event) => onChange({ balance: event.target.value })}
          />
        </div>

        {change.kind !== 'none' && (
          <div
            className={`wallets-notice${change.kind === 'reinterpreted' ? ' wallets-notice--danger' : ''}`}
          >
            <p className="wallets-notice__lead">{`تغيير العملة من ${change.from} إلى ${change.to}`}</p>
            {change.kind === 'zeroBalance' && <p>الرصيد صفر، فلا أثر مالي لتغيير العملة.</p>}
            {change.kind === 'reinterpreted' && (
              <>
                <p>
                  {'الرصيد المحفوظ '}
                  <bdi>{change.storedText}</bdi>
                  {' سيُقرأ كما هو بالعملة الجديدة، أي '}
                  <bdi>{change.reinterpretedText}</bdi>
                  {' — وهذا في الغالب ليس ما تقصده.'}
                </p>
                <button
                  type="button"
                  className="wallets-button"
                  onClick={() =>
                    onChange({ balance: String(change.converted), acknowledged: true })
                  }
                >
                  {'حوّل الرصيد بسعر الصرف الحالي: '}
                  <bdi>{formatMoney(change.converted, change.to)}</bdi>
                </button>
                <label className="wallets-notice__check">
                  <input
                    type="checkbox"
                    checked={values.acknowledged}
                    onChange={(event) => onChange({ acknowledged: event.target.checked })}
                  />
                  <span>أقرّ بأن رقم الرصيد الحالي سيُعاد تفسيره بالعملة الجديدة دون تحويل.</span>
                </label>
              </>
            )}
          </div>
        )}

        <div className="wallets-form__buttons">
          <button type="button" className="wallets-button" onClick={onCancel}>
            إلغاء
          </button>
          <button
            type="submit"
            className="wallets-button wallets-button--primary"
            disabled={blocked}
          >
            حفظ التعديلات
          </button>
        </div>
      </fieldset>
    </form>
  );
}
