import type { DeepReadonly } from '../core/model';
import type { NavItem } from '../core/navigation';
import { navIcons } from './navIcons';

export interface SidebarItemProps {
  item: DeepReadonly<NavItem>;
  active: boolean;
  disabled: boolean;
  onNavigate: (item: DeepReadonly<NavItem>) => void;
}

export function SidebarItem({ item, active, disabled, onNavigate }: SidebarItemProps) {
  const Icon = navIcons[item.icon];
  return (
    <button
      type="button"
      className={active ? 'sidebar-item sidebar-item--active' : 'sidebar-item'}
      aria-current={active ? 'page' : undefined}
      disabled={disabled}
      onClick={() => onNavigate(item)}
    >
      <Icon className="sidebar-item__icon" size={18} aria-hidden="true" />
      <span className="sidebar-item__label">{item.label}</span>
    </button>
  );
}
