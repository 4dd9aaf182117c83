import type { ReactNode, SelectHTMLAttributes } from 'react';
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
