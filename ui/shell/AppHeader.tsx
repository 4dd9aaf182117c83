import {
  Bell,
  CircleHelp,
  Eye,
  EyeOff,
  Info,
  Newspaper,
  Package,
  RefreshCw,
  Search,
  Settings,
  ShieldCheck,
} from 'lucide-react';
import { householdStore } from '../core/householdStore';
import { formatRate, rateToSyp } from '../core/money';
import { productInfo } from '../core/productInfo';
import { useNewsUnread, noChannels, type ShellChannels } from './shellChannels';
import { guideTooltip, openGuide } from './Sidebar';
import { useActionRunner, useHouseholdStore } from './hooks';
import './AppHeader.css';

export interface AppHeaderProps {
  showBrand?: boolean;
  /** The maker's news and products, which the two channel buttons open. */
  channels?: ShellChannels;
}

/** The bar on top of both layouts: brand, rates, search, the amounts switch and shortcuts. */
export function AppHeader({ showBrand = true, channels = noChannels }: AppHeaderProps) {
  const familyName = useHouseholdStore((state) => state.familyProfile.name);
  const exchangeRates = useHouseholdStore((state) => state.exchangeRates);
  const searchQuery = useHouseholdStore((state) => state.searchQuery);
  const hideAmounts = useHouseholdStore((state) => state.security.hideAmountsOnHome);
  // A stored PIN that nothing can match locks nothing: no shield claims protection it lacks.
  const isPinEnabled = useHouseholdStore(
    (state) => state.security.isPinEnabled && !state.isPinUnreadable,
  );
  const unreadReminders = useHouseholdStore(
    (state) => state.reminders.filter((reminder) => !reminder.isRead).length,
  );
  const newsUnread = useNewsUnread(channels);
  const { isBusy, runAction } = useActionRunner();

  const toggleHiddenAmounts = () =>
    runAction(async () => {
      // The value held when the action runs, not the one last drawn.
      const { security, updateSecurity } = householdStore.getState();
      await updateSecurity({ hideAmountsOnHome: !security.hideAmountsOnHome });
    });

  const state = () => householdStore.getState();

  return (
    <header className="app-header">
      <div className="app-header__inner">
        {showBrand && (
          <button
            type="button"
            className="app-header__brand"
            title="حول التطبيق والشركة المبرمجة"
            onClick={() => state().setIsAboutOpen(true)}
          >
            <img
              className="app-header__logo"
              src={productInfo.logos.app}
              alt={`شعار ${productInfo.headerNameAr}`}
            />
            <span className="app-header__brand-text">
              <span className="app-header__product">
                {productInfo.headerNameAr}
                <span className="app-header__version" dir="ltr">{`v${productInfo.version}`}</span>
              </span>
              <span className="app-header__family">{familyName}</span>
            </span>
          </button>
        )}

        <button
          type="button"
          className="app-header__rates"
          title="أسعار الصرف المعتمدة والتعديل اليدوي"
          onClick={() => state().setIsExchangeModalOpen(true)}
        >
          <span className="app-header__rate">
            <bdi dir="ltr">$ USD:</bdi>{' '}
            <bdi>{formatRate(rateToSyp(exchangeRates, 'USD', 'display'))}</bdi>
          </span>
          <span className="app-header__rate">
            <bdi dir="ltr">₺ TRY:</bdi>{' '}
            <bdi>{formatRate(rateToSyp(exchangeRates, 'TRY', 'display'))}</bdi>
          </span>
          <RefreshCw size={14} aria-hidden="true" />
        </button>

        <label className="app-header__search">
          <Search className="app-header__search-icon" size={16} aria-hidden="true" />
          <input
            type="text"
            placeholder="بحث في المصاريف والديون..."
            value={searchQuery}
            onChange={(event) => state().setSearchQuery(event.target.value)}
          />
        </label>

        <div className="app-header__buttons">
          <button
            type="button"
            className={
              hideAmounts ? 'app-header__button app-header__button--amber' : 'app-header__button'
            }
            title={hideAmounts ? 'إظهار المبالغ المالية' : 'إخفاء المبالغ المالية للحماية'}
            aria-pressed={hideAmounts}
            disabled={isBusy}
            onClick={toggleHiddenAmounts}
          >
            {hideAmounts ? (
              <EyeOff size={18} aria-hidden="true" />
            ) : (
              <Eye size={18} aria-hidden="true" />
            )}
          </button>

          <button
            type="button"
            className="app-header__button"
            title="أخبار Trevanholm وعروضها"
            onClick={() => channels.getState().openNews()}
          >
            <Newspaper size={18} aria-hidden="true" />
            {newsUnread && <span className="app-header__dot" role="img" aria-label="أخبار جديدة" />}
          </button>
          <button
            type="button"
            className="app-header__button app-header__button--wide-only"
            title="منتجات Trevanholm"
            onClick={() => channels.getState().openProducts()}
          >
            <Package size={18} aria-hidden="true" />
          </button>

          <button
            type="button"
            className="app-header__button"
            title="الإشعارات والتذكيرات"
            onClick={() => state().setIsRemindersOpen(true)}
          >
            <Bell size={18} aria-hidden="true" />
            {unreadReminders > 0 && <span className="app-header__badge">{unreadReminders}</span>}
          </button>

          <button
            type="button"
            className="app-header__button"
            title="الإعدادات والأمان"
            onClick={() => state().setIsSettingsOpen(true)}
          >
            {isPinEnabled ? (
              <ShieldCheck className="app-header__shield" size={18} aria-hidden="true" />
            ) : (
              <Settings size={18} aria-hidden="true" />
            )}
          </button>

          <button
            type="button"
            className="app-header__button"
            title={guideTooltip}
            onClick={openGuide}
          >
            <CircleHelp size={18} aria-hidden="true" />
          </button>

          <button
            type="button"
            className="app-header__button app-header__button--wide-only"
            title="حول التطبيق والشركة"
            onClick={() => state().setIsAboutOpen(true)}
          >
            <Info size={18} aria-hidden="true" />
          </button>
        </div>
      </div>
    </header>
  );
}
