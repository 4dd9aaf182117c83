import type { Currency } from '../core/model';
import { currencyChoices } from '../shell/currencyChoices';
import type { ReactNode } from 'react';
import { FormField, SelectControl } from '../shell/FormField';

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
  /**
   * Each field under a visible label: in the edit form the fields are filled, so their
   * placeholders never show what they are.
   */
  withLabels?: boolean;
}

/** The name, currency and balance of a wallet, as the add and edit forms ask for them. */
export function WalletFields({
  values,
  onChange,
  namePlaceholder,
  balanceLabel,
  balancePlaceholder,
  withLabels = false,
}: WalletFieldsProps) {
  // With a visible label the label names the field; without, the same text as aria-label.
  const field = (label: string, control: (name: { 'aria-label'?: string }) => ReactNode) =>
    withLabels ? (
      <FormField label={label}>{control({})}</FormField>
    ) : (
      control({ 'aria-label': label })
    );
  return (
    <div className="form-row">
      {field('اسم المحفظة', (name) => (
        <input
          {...name}
          className="form-control"
          type="text"
          required
          placeholder={namePlaceholder}
          value={values.name}
          onChange={(event) => onChange({ name: event.target.value })}
        />
      ))}
      {field('عملة المحفظة', (name) => (
        <SelectControl
          {...name}
          value={values.currency}
          options={currencyChoices}
          onChange={(currency) => onChange({ currency: currency as Currency })}
        />
      ))}
      {field(balanceLabel, (name) => (
        <input
          {...name}
          className="form-control"
          type="number"
          inputMode="decimal"
          step="any"
          placeholder={balancePlaceholder}
          value={values.balance}
          onChange={(event) => onChange({ balance: event.target.value })}
        />
      ))}
    </div>
  );
}
