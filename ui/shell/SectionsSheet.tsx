import { BookOpen } from 'lucide-react';
import { useId } from 'react';
import type { DeepReadonly } from '../core/model';
import { isNavItemActive, navGroups, type NavItem } from '../core/navigation';
import { DialogFrame } from './DialogFrame';
import { layers } from './layers';
import { navIcons } from './navIcons';
import { guideTooltip, openGuide } from './Sidebar';
import { useHouseholdStore } from './hooks';
import { useNavAction } from './useNavAction';
import './SectionsSheet.css';

export interface SectionsSheetProps {
  open: boolean;
  onClose: () => void;
}

/** Every section of the program, in a sheet that rises from the bottom bar on the phone. */
export function SectionsSheet({ open, onClose }: SectionsSheetProps) {
  const currentView = useHouseholdStore((state) => state.currentView);
  const viewTab = useHouseholdStore((state) => state.viewTab);
  const navigate = useNavAction();
  const headingId = useId();

  if (!open) return null;

  // Not disabled while saving: the container then ignores a view change, and the sheet closes.
  const choose = (item: DeepReadonly<NavItem>) => {
    navigate(item.action);
    onClose();
  };

  return (
    <>
      <button
        type="button"
        className="sections-sheet__backdrop"
        aria-label="إغلاق"
        onClick={onClose}
      />
      <DialogFrame
        layer={layers.sectionsSheet}
        labelledBy={headingId}
        onEscape={onClose}
        className="sections-sheet"
        backdropClassName="sections-sheet__layer"
      >
        <div className="sections-sheet__handle" aria-hidden="true" />
        <h2 className="sections-sheet__heading" id={headingId}>
          كل أقسام التطبيق
        </h2>
        <button
          type="button"
          className="sections-sheet__guide"
          title={guideTooltip}
          onClick={() => {
            openGuide();
            onClose();
          }}
        >
          <BookOpen size={16} aria-hidden="true" />
          <span>دليل الاستخدام الشامل</span>
        </button>
        {navGroups.map((group) => (
          <section className="sections-sheet__group" key={group.title}>
            <p className="sections-sheet__group-title">{group.title}</p>
            <div className="sections-sheet__grid">
              {group.items.map((item) => {
                const active = isNavItemActive(item, currentView, viewTab);
                const Icon = navIcons[item.icon];
                return (
                  <button
                    key={item.id}
                    type="button"
                    className={
                      active
                        ? 'sections-sheet__item sections-sheet__item--active'
                        : 'sections-sheet__item'
                    }
                    aria-current={active ? 'page' : undefined}
                    onClick={() => choose(item)}
                  >
                    <Icon size={18} aria-hidden="true" />
                    <span>{item.label}</span>
                  </button>
                );
              })}
            </div>
          </section>
        ))}
      </DialogFrame>
    </>
  );
}
