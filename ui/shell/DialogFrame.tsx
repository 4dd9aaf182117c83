import { X } from 'lucide-react';
import {
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { keepTabInside, makeBeneathInert } from './inertBeneath';
import './DialogFrame.css';

export interface DialogFrameProps {
  /** The stacking layer of the backdrop, one of `layers` or a confirmation layer (70 to 120). */
  layer: number;
  /** "alertdialog" for a confirmation that interrupts the user. */
  role?: 'dialog' | 'alertdialog';
  /** The heading of the frame's own head; the dialog is named by it unless `label` is given. */
  title?: ReactNode;
  /** The heading's element id, where other code refers to it; a unique one otherwise. */
  titleId?: string;
  /** Drawn before the title (an icon). */
  icon?: ReactNode;
  /** Drawn after the title in the head, outside the heading (a help button). */
  headExtra?: ReactNode;
  /** With a title: a close button at the end of the head calls it. */
  onClose?: () => void;
  closeLabel?: string;
  closeDisabled?: boolean;
  /** Called on Escape. Escape never passes out of the frame, so without it the key does nothing. */
  onEscape?: () => void;
  /** The accessible name, when it is not the title. */
  label?: string;
  /** The id of the element that names the dialog, for a frame without a title. */
  labelledBy?: string;
  /** Takes the focus when the dialog opens; the card itself otherwise. A ref made by `useRef`. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** Makes everything drawn beneath the layer inert while it is shown (the lock screen). */
  shutBeneath?: boolean;
  /** Further classes of the card and of the backdrop. */
  className?: string;
  backdropClassName?: string;
  children?: ReactNode;
}

/** Whether the focus may go back to an element when the dialog closes. */
function canTakeFocusBack(element: Element | null): element is HTMLElement {
  return (
    element instanceof HTMLElement &&
    element.isConnected &&
    element !== element.ownerDocument.body &&
    element.closest('[inert]') === null
  );
}

/**
 * The one modal frame of the interface: a backdrop at the given layer and a right-to-left card
 * with the dialog role and its name. The focus moves into the card when it is mounted, Tab and
 * Shift+Tab stay inside it, a click on the backdrop does not take the focus out, and the focus
 * goes back where it was when the frame goes away. A dialog mounts the frame while it is open.
 */
export function DialogFrame({
  layer,
  role = 'dialog',
  title,
  titleId,
  icon,
  headExtra,
  onClose,
  closeLabel = 'إغلاق',
  closeDisabled = false,
  onEscape,
  label,
  labelledBy,
  initialFocus,
  shutBeneath = false,
  className,
  backdropClassName,
  children,
}: DialogFrameProps) {
  const backdropRef = useRef<HTMLDivElement>(null);
  const cardRef = useRef<HTMLDivElement>(null);
  const ownTitleId = useId();
  const headingId = titleId ?? ownTitleId;

  // Before the first paint, so nothing beneath is reachable even for a moment.
  useLayoutEffect(
    () => (shutBeneath ? makeBeneathInert(backdropRef.current!) : undefined),
    [shutBeneath],
  );

  useEffect(() => {
    const card = cardRef.current!;
    const before = card.ownerDocument.activeElement;
    // Something inside may have taken the focus already (a frame within it, an autofocus field).
    if (!card.contains(before)) (initialFocus?.current ?? card).focus();
    return () => {
      const active = card.ownerDocument.activeElement;
      // Only when nothing else has taken the focus meanwhile (another dialog opening).
      const focusIsLost = active === null || active === card.ownerDocument.body;
      if ((focusIsLost || card.contains(active)) && canTakeFocusBack(before)) before.focus();
    };
  }, [initialFocus]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Tab') {
      // A frame inside another one decides alone.
      event.stopPropagation();
      keepTabInside(event.currentTarget, event);
    } else if (event.key === 'Escape') {
      event.stopPropagation();
      if (onEscape) {
        event.preventDefault();
        onEscape();
      }
    }
  };

  const hasHead = title !== undefined;
  const labelProps =
    label !== undefined
      ? { 'aria-label': label }
      : { 'aria-labelledby': labelledBy ?? (hasHead ? headingId : undefined) };

  return (
    <div
      ref={backdropRef}
      className={joinClasses('dialog-frame__backdrop', backdropClassName)}
      style={{ zIndex: layer }}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) event.preventDefault();
      }}
    >
      <div
        ref={cardRef}
        className={joinClasses('dialog-frame', className)}
        role={role}
        aria-modal="true"
        {...labelProps}
        tabIndex={-1}
        dir="rtl"
        onKeyDown={onKeyDown}
      >
        {hasHead && (
          <div className="dialog-frame__head">
            {icon}
            <h2 className="dialog-frame__title" id={headingId}>
              {title}
            </h2>
            {headExtra}
            {onClose && (
              <button
                type="button"
                className="dialog-frame__close"
                aria-label={closeLabel}
                disabled={closeDisabled}
                onClick={onClose}
              >
                <X size={18} aria-hidden="true" />
              </button>
            )}
          </div>
        )}
        {children}
      </div>
    </div>
  );
}

function joinClasses(base: string, extra: string | undefined): string {
  return extra ? `${base} ${extra}` : base;
}
