import type { InputHTMLAttributes, ReactNode, SelectHTMLAttributes } from 'react';
import type { Currency } from '../core/model';
import { currencyChoices } from './currencyChoices';
import './FormField.css';

export interface FormFieldProps {
  label: ReactNode;
  children: ReactNode;
  className?: string;
}

/** A labelled control of a form: the label above, the control (input, list) under it. */
export function FormField({ label, children, className }: FormFieldProps) {
  return (
    <label className={className ? `form-field ${className}` : 'form-field'}>
      <span className="form-field__label">{label}</span>
      {children}
    </label>
  );
}

export interface SelectControlProps extends Omit<
  SelectHTMLAttributes<HTMLSelectElement>,
  'value' | 'onChange' | 'children'
> {
  value: string;
  /** Value and text of each choice, in order. */
  options: ReadonlyArray<readonly [string, string]>;
  onChange: (value: string) => void;
}

/** A list of choices in the form style; name it with a label, aria-label or aria-labelledby. */
export function SelectControl({
  value,
  options,
  onChange,
  className,
  ...rest
}: SelectControlProps) {
  return (
    <select
      {...rest}
      className={className ? `form-control ${className}` : 'form-control'}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    >
      {options.map(([optionValue, text]) => (
        <option key={optionValue} value={optionValue}>
          {text}
        </option>
      ))}
    </select>
  );
}

export interface NumberControlProps extends Omit<
  InputHTMLAttributes<HTMLInputElement>,
  'type' | 'value' | 'onChange'
> {
  /** The field's text as typed; the caller reads it as a number when it needs one. */
  value: string;
  onChange: (value: string) => void;
}

/**
 * A number field in the form style, decimals allowed unless a step is given; name it with a
 * label, aria-label or aria-labelledby.
 */
export function NumberControl({
  value,
  onChange,
  className,
  inputMode = 'decimal',
  step = 'any',
  ...rest
}: NumberControlProps) {
  return (
    <input
      {...rest}
      className={className ? `form-control ${className}` : 'form-control'}
      type="number"
      inputMode={inputMode}
      step={step}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}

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
export function AmountInput({ label, ...rest }: AmountInputProps) {
  return <NumberControl {...rest} min="0.01" required aria-label={label} />;
}

export interface CurrencySelectProps {
  value: Currency;
  onChange: (currency: Currency) => void;
  /** How the list names the dollar, where a form names it otherwise. */
  dollarLabel?: string;
  disabled?: boolean;
  label?: string;
}

/** The three currencies, in their fixed order. */
export function CurrencySelect({
  value,
  onChange,
  dollarLabel,
  disabled,
  label,
}: CurrencySelectProps) {
  const options =
    dollarLabel === undefined
      ? currencyChoices
      : currencyChoices.map(([code, text]) => [code, code === 'USD' ? dollarLabel : text] as const);
  return (
    <SelectControl
      disabled={disabled}
      aria-label={label}
      value={value}
      options={options}
      onChange={(currency) => onChange(currency as Currency)}
    />
  );
}
