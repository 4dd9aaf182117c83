import type { Currency } from '../core/model';
import { walletCurrencyChoices } from './walletRules';

export interface WalletFieldValues {
  name: string;
  currency: Currency;
  /** As typed. */
  balance: string;
}

export interface WalletFieldsProps {
  values: WalletFieldValues;
  onChange: (patch: Partial<WalletFieldValues>) => void;
  namePlaceholder: string;
  /** The balance box's name and placeholder. */
  balanceLabel: string;
  balancePlaceholder: string;
}

/** The name, currency and balance of a wallet, as the add and edit forms ask for them. */
export function WalletFields({
  values,
  onChange,
  namePlaceholder,
  balanceLabel,
  balancePlaceholder,
}: WalletFieldsProps) {
  return (
    <div className="form-row">
      <input
        className="form-control"
        type="text"
        required
        aria-label="اسم المحفظة"
        placeholder={namePlaceholder}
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
        aria-label={balanceLabel}
        placeholder={balancePlaceholder}
        value={values.balance}
        onChange={(event) => onChange({ balance: event.target.value })}
      />
    </div>
  );
}
