// The confirmation of a permanent deletion: what goes away, a warning, and a box in which the user
// types the confirming word exactly. It opens over the view that asked, at a confirmation layer.
import { useId, useRef, useState, type ReactNode } from 'react';
import { DialogFrame } from './DialogFrame';
import './TypedWordConfirm.css';

/** The layer of the confirmations a view opens over itself. */
export const viewConfirmationLayer = 70;

/** A second way to confirm, beside the main one, under the same typed word. */
export interface AlternativeConfirm {
  label: string;
  onConfirm: () => void;
}

export interface TypedWordConfirmProps {
  /** The heading and the dialog's name. */
  title: string;
  /** The heading's element id, where other code refers to it. */
  titleId?: string;
  /** A close button in the head, with this label; it cancels like the cancel button. */
  closeLabel?: string;
  /** The box's element id, where other code refers to it. */
  inputId?: string;
  /** The word to type, exactly (no blanks around it). */
  word: string;
  /** The label of the box, naming the word. */
  inputLabel: string;
  /** What is about to be deleted, and the warning. */
  children: ReactNode;
  confirmLabel: string;
  busyLabel: string;
  alternative?: AlternativeConfirm;
  cancelLabel: string;
  /** True while the confirmed action runs: confirming is disabled and shows busyLabel. */
  busy: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  layer?: number;
}

/** Mounted while open; the typed word starts empty with every opening. */
export function TypedWordConfirm({
  title,
  titleId,
  closeLabel,
  inputId,
  word,
  inputLabel,
  children,
  confirmLabel,
  busyLabel,
  alternative,
  cancelLabel,
  busy,
  onConfirm,
  onCancel,
  layer = viewConfirmationLayer,
}: TypedWordConfirmProps) {
  const [typed, setTyped] = useState('');
  const inputRef = useRef<HTMLInputElement>(null);
  const ownInputId = useId();
  const boxId = inputId ?? ownInputId;
  const confirmed = typed === word;

  const cancel = () => {
    setTyped('');
    onCancel();
  };

  return (
    <DialogFrame
      layer={layer}
      role="alertdialog"
      title={title}
      titleId={titleId}
      onClose={closeLabel === undefined ? undefined : cancel}
      closeLabel={closeLabel}
      closeDisabled={busy}
      initialFocus={inputRef}
      onEscape={busy ? undefined : cancel}
      className="typed-confirm"
    >
      <div className="typed-confirm__details">{children}</div>
      <label className="typed-confirm__label" htmlFor={boxId}>
        {inputLabel}
      </label>
      <input
        id={boxId}
        ref={inputRef}
        className="form-control typed-confirm__input"
        type="text"
        autoComplete="off"
        value={typed}
        disabled={busy}
        onChange={(event) => setTyped(event.target.value)}
      />
      <div className="typed-confirm__actions">
        <button
          type="button"
          className="typed-confirm__danger"
          disabled={!confirmed || busy}
          onClick={onConfirm}
        >
          {busy ? busyLabel : confirmLabel}
        </button>
        {alternative && (
          <button
            type="button"
            className="typed-confirm__alternative"
            disabled={!confirmed || busy}
            onClick={alternative.onConfirm}
          >
            {alternative.label}
          </button>
        )}
        <button type="button" className="dialog-frame__secondary" disabled={busy} onClick={cancel}>
          {cancelLabel}
        </button>
      </div>
    </DialogFrame>
  );
}

export interface DeletionConfirmProps {
  title: string;
  titleId: string;
  busy: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  /** What goes, and what stays. */
  children: ReactNode;
}

/** The confirmation of deleting a wallet or a family member: the word «احذف», typed exactly. */
export function DeletionConfirm({ children, ...props }: DeletionConfirmProps) {
  return (
    <TypedWordConfirm
      {...props}
      closeLabel="إغلاق"
      word="احذف"
      inputLabel="اكتب كلمة «احذف» للتأكيد"
      confirmLabel="حذف نهائي"
      busyLabel="حذف نهائي"
      cancelLabel="إلغاء"
    >
      {children}
    </TypedWordConfirm>
  );
}
