import type { LucideIcon } from 'lucide-react';
import './IconButton.css';

export interface IconButtonProps {
  icon: LucideIcon;
  /** The accessible name, also shown as the tooltip. */
  label: string;
  danger?: boolean;
  disabled?: boolean;
  onClick: () => void;
}

/** A small button holding one icon, named by its label. */
export function IconButton({
  icon: Icon,
  label,
  danger = false,
  disabled,
  onClick,
}: IconButtonProps) {
  return (
    <button
      type="button"
      className={danger ? 'icon-button icon-button--danger' : 'icon-button'}
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon size={16} aria-hidden="true" />
    </button>
  );
}
