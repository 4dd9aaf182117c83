// The head both commitment views share: the title with its help button, the line under it and
// the tab buttons, with room beside the tabs for the section's own button.
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { SectionHelpButton } from '../shell/SectionHelpButton';

export interface ViewHeadTab<T extends string> {
  value: T;
  label: string;
  icon: LucideIcon;
}

export interface ViewHeadProps<T extends string> {
  title: string;
  titleId: string;
  helpNavId: string;
  helpLabel: string;
  subtitle: string;
  tabsLabel: string;
  tabs: ReadonlyArray<ViewHeadTab<T>>;
  tab: T;
  onTab: (tab: T) => void;
  /** Drawn beside the tabs. */
  aside?: ReactNode;
}

export function ViewHead<T extends string>(props: ViewHeadProps<T>) {
  return (
    <div className="commitments-view__head">
      <div className="commitments-view__title-row">
        <h1 className="commitments-view__title" id={props.titleId}>
          {props.title}
        </h1>
        <SectionHelpButton navId={props.helpNavId} label={props.helpLabel} />
      </div>
      <p className="commitments-view__subtitle">{props.subtitle}</p>
      <div className="commitments-view__toolbar">
        <div className="commitments-view__tabs" role="group" aria-label={props.tabsLabel}>
          {props.tabs.map(({ value, label, icon: Icon }) => (
            <button
              key={value}
              type="button"
              className="commitments-view__tab"
              aria-pressed={props.tab === value}
              onClick={() => props.onTab(value)}
            >
              <Icon size={16} aria-hidden="true" />
              <span>{label}</span>
            </button>
          ))}
        </div>
        {props.aside}
      </div>
    </div>
  );
}
