// The amount and currency controls the commitment forms share.
import type { Currency } from '../core/model';
import { SelectControl } from '../shell/FormField';

export interface AmountInputProps {
  /** As typed. */
  value: string;
  onChange: (value: string) => void;
  /** The largest amount the form accepts, when there is one. */
  max?: number;
  disabled?: boolean;
  /** The accessible name, where no label element names the field. */
  label?: string;
  placeholder?: string;
}

/** An amount of at least one cent, required; the browser keeps a form with a wrong one unsent. */
export function AmountInput({
  value,
  onChange,
  max,
  disabled,
  label,
  placeholder,
}: AmountInputProps) {
  return (
    <input
      className="form-control"
      type="number"
      inputMode="decimal"
      step="any"
      min="0.01"
      max={max}
      required
      disabled={disabled}
      aria-label={label}
      placeholder={placeholder}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}

export interface CurrencySelectProps {
  value: Currency;
  onChange: (currency: Currency) => void;
  /** How the list names the dollar. */
  dollarLabel: string;
  disabled?: boolean;
  label?: string;
}

export function CurrencySelect({
  value,
  onChange,
  dollarLabel,
  disabled,
  label,
}: CurrencySelectProps) {
  return (
    <SelectControl
      disabled={disabled}
      aria-label={label}
      value={value}
      options={[
        ['SYP', 'الليرة السورية (SYP)'],
        ['USD', dollarLabel],
        ['TRY', 'الليرة التركية (TRY)'],
      ]}
      onChange={(currency) => onChange(currency as Currency)}
    />
  );
}
