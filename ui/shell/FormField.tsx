import type { ReactNode } from 'react';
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
