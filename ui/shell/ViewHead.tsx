// The head of a view with tabs: the view header, then the tab buttons with room beside them for
// the section's own button.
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
        <div className="view-head__tabs" role="group" aria-label={props.tabsLabel}>
          {props.tabs.map(({ value, label, icon: Icon }) => (
            <button
              key={value}
              type="button"
              className="view-head__tab"
              aria-pressed={props.tab === value}
              disabled={props.disabled}
              onClick={() => props.onTab(value)}
            >
              {Icon && <Icon size={16} aria-hidden="true" />}
              <span>{label}</span>
            </button>
          ))}
        </div>
        {props.aside}
      </div>
    </div>
  );
}
