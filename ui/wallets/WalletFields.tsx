import type { Currency } from '../core/model';
import { currencyChoices } from '../shell/currencyChoices';
import { SelectControl } from '../shell/FormField';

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
      <SelectControl
        aria-label="عملة المحفظة"
        value={values.currency}
        options={currencyChoices}
        onChange={(currency) => onChange({ currency: currency as Currency })}
      />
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
