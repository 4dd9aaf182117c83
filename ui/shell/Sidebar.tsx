import { BookOpen, Plus } from 'lucide-react';
import { householdStore } from '../core/householdStore';
import { openHelpPage } from '../core/links';
import { isNavItemActive, navGroups } from '../core/navigation';
import { productInfo } from '../core/productInfo';
import { SidebarItem } from './SidebarItem';
import { useHouseholdStore } from './hooks';
import { useNavAction } from './useNavAction';
import './Sidebar.css';

export const quickAddTooltip = 'تسجيل عملية سريعة (مصروف أو دخل)';
export const guideTooltip = 'دليل الاستخدام الشامل — يعمل بلا إنترنت';

export function openGuide(): void {
  // Only the section help buttons report a failure to open the guide.
  openHelpPage('index').catch(() => undefined);
}

/** The column of every navigation item, beside the header in the wide layout. */
export function Sidebar() {
  const currentView = useHouseholdStore((state) => state.currentView);
  const viewTab = useHouseholdStore((state) => state.viewTab);
  const isSaving = useHouseholdStore((state) => state.isSaving);
  const familyName = useHouseholdStore((state) => state.familyProfile.name);
  const navigate = useNavAction();

  return (
    <aside className="sidebar">
      <button
        type="button"
        className="sidebar__brand"
        title="حول التطبيق والشركة المبرمجة"
        onClick={() => navigate({ kind: 'modal', modal: 'about' })}
      >
        <img
          className="sidebar__logo"
          src={productInfo.logos.app}
          alt={`شعار ${productInfo.headerNameAr}`}
        />
        <span className="sidebar__brand-text">
          <span className="sidebar__product">{productInfo.headerNameAr}</span>
          <span className="sidebar__family">{familyName}</span>
        </span>
      </button>

      <button
        type="button"
        className="sidebar__quick-add"
        title={quickAddTooltip}
        disabled={isSaving}
        onClick={() => householdStore.getState().setIsQuickAddOpen(true)}
      >
        <Plus size={18} aria-hidden="true" />
        <span>تسجيل عملية سريعة</span>
      </button>

      <nav className="sidebar__nav">
        {navGroups.map((group) => (
          <div className="sidebar__group" key={group.title}>
            <p className="sidebar__group-title">{group.title}</p>
            {group.items.map((item) => (
              <SidebarItem
                key={item.id}
                item={item}
                active={isNavItemActive(item, currentView, viewTab)}
                disabled={isSaving}
                onNavigate={(chosen) => navigate(chosen.action)}
              />
            ))}
          </div>
        ))}
      </nav>

      <div className="sidebar__footer">
        <button type="button" className="sidebar__guide" title={guideTooltip} onClick={openGuide}>
          <BookOpen size={16} aria-hidden="true" />
          <span>دليل الاستخدام</span>
        </button>
        <p className="sidebar__credit">{`${productInfo.company.nameAr} · الإصدار ${productInfo.version}`}</p>
      </div>
    </aside>
  );
}
