// The head of a view with tabs: the view header, then the tab buttons with room beside them for
// the section's own button. The row of tab buttons also serves views that choose something else
// than a tab with it (the reports' period).
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { ViewHeader } from './ViewPage';
import './ViewHead.css';

export interface ViewHeadTab<T extends string> {
  value: T;
  label: string;
  icon?: LucideIcon;
}

export interface ViewHeadProps<T extends string> {
  title: string;
  titleId: string;
  help: { navId: string; label: string };
  subtitle: string;
  tabsLabel: string;
  tabs: ReadonlyArray<ViewHeadTab<T>>;
  tab: T;
  onTab: (tab: T) => void;
  /** Drawn after the tabs. */
  aside?: ReactNode;
  /** The tab buttons are disabled while true. */
  disabled?: boolean;
}

export interface ViewTabBarProps<T extends string> {
  /** The accessible name of the group. */
  label: string;
  tabs: ReadonlyArray<ViewHeadTab<T>>;
  tab: T;
  onTab: (tab: T) => void;
  disabled?: boolean;
}

/** One pressed button among a few, as a named group. */
export function ViewTabBar<T extends string>({
  label,
  tabs,
  tab,
  onTab,
  disabled,
}: ViewTabBarProps<T>) {
  return (
    <div className="view-head__tabs" role="group" aria-label={label}>
      {tabs.map(({ value, label: text, icon: Icon }) => (
        <button
          key={value}
          type="button"
          className="view-head__tab"
          aria-pressed={tab === value}
          disabled={disabled}
          onClick={() => onTab(value)}
        >
          {Icon && <Icon size={16} aria-hidden="true" />}
          <span>{text}</span>
        </button>
      ))}
    </div>
  );
}

export function ViewHead<T extends string>(props: ViewHeadProps<T>) {
  return (
    <div className="view-head">
      <ViewHeader
        titleId={props.titleId}
        title={props.title}
        help={props.help}
        subtitle={props.subtitle}
      />
      <div className="view-head__toolbar">
        <ViewTabBar
          label={props.tabsLabel}
          tabs={props.tabs}
          tab={props.tab}
          onTab={props.onTab}
          disabled={props.disabled}
        />
        {props.aside}
      </div>
    </div>
  );
}
