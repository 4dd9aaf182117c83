// The frame pieces a view page is built of: its header (title with the section's help button, a
// line under it, the view's own buttons), the card of a form the view opens inside itself, and
// the group that holds a view's (or a dialog's) controls.
import type { FormEvent, ReactNode } from 'react';
import { SectionHelpButton } from './SectionHelpButton';
import './ViewPage.css';

export interface ViewHeaderProps {
  /** The id of the h1, which names the view's region. */
  titleId: string;
  title: string;
  /** Drawn before the title (the section's icon). */
  icon?: ReactNode;
  /** The navigation item and the section name of the help button. */
  help: { navId: string; label: string };
  subtitle: string;
  /** The view's buttons, at the end of the header. */
  children?: ReactNode;
}

export function ViewHeader({ titleId, title, icon, help, subtitle, children }: ViewHeaderProps) {
  return (
    <div className="view-header">
      <div>
        <div className="view-header__title-row">
          {icon}
          <h1 className="view-header__title" id={titleId}>
            {title}
          </h1>
          <SectionHelpButton navId={help.navId} label={help.label} />
        </div>
        <p className="view-header__subtitle">{subtitle}</p>
      </div>
      {children !== undefined && <div className="view-header__actions">{children}</div>}
    </div>
  );
}

export interface ViewFormProps {
  /** The id of the heading, which names the form. */
  titleId: string;
  title: string;
  /** Every control of the form is disabled while true. */
  busy: boolean;
  onSubmit: () => void;
  onCancel: () => void;
  cancelLabel?: string;
  submitLabel: string;
  submitDisabled?: boolean;
  children: ReactNode;
}

/** A form card inside a view: heading, fields, then the cancel and submit buttons. */
export function ViewForm({
  titleId,
  title,
  busy,
  onSubmit,
  onCancel,
  cancelLabel = 'إلغاء',
  submitLabel,
  submitDisabled = false,
  children,
}: ViewFormProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <form className="view-form" aria-labelledby={titleId} onSubmit={submit}>
      <h2 className="view-form__title" id={titleId}>
        {title}
      </h2>
      <fieldset className="view-form__fields" disabled={busy}>
        {children}
        <div className="view-form__buttons">
          <button type="button" className="view-button" onClick={onCancel}>
            {cancelLabel}
          </button>
          <button
            type="submit"
            className="view-button view-button--primary"
            disabled={submitDisabled}
          >
            {submitLabel}
          </button>
        </div>
      </fieldset>
    </form>
  );
}

export interface ControlGroupProps {
  /** Disables every control inside at once: while the view's action runs. */
  disabled: boolean;
  children?: ReactNode;
}

/** A view's or a dialog's controls in one column, so that one flag disables them all. */
export function ControlGroup({ disabled, children }: ControlGroupProps) {
  return (
    <fieldset className="control-group" disabled={disabled}>
      {children}
    </fieldset>
  );
}
