import { Newspaper, Package, RefreshCw, Sparkles } from 'lucide-react';
import { householdStore } from '../core/householdStore';
import { productInfo } from '../core/productInfo';
import { channelsStore } from './channelsStore';
import type { ManualUpdateState } from './updateChannel';
import { useChannelsStore } from './useChannelsStore';
import './ChannelDialogs.css';

const autoCheckNote =
  'يفحص التطبيق التحديثات تلقائيًا بصمت كل 6 ساعات ولا يثبّت أي شيء إلا بموافقتك الصريحة. التحديث لا يمسّ بياناتك المالية ولا إعداداتك.';

function manualStatus(state: ManualUpdateState): string | null {
  switch (state.kind) {
    case 'up-to-date':
      return `✓ لديك أحدث إصدار متاح (${productInfo.version}).`;
    case 'available':
      return 'يتوفر إصدار جديد — افتح نافذة التحديث أعلاه للتنزيل والتثبيت.';
    case 'failed':
      return `تعذر التحقق من التحديثات: ${state.reason}`;
    default:
      return null;
  }
}

/**
 * The about dialog's box of the maker's channels. The news and products dialogs open above the
 * about dialog, which stays open beneath them; the offered update opens in place of it.
 */
export function AboutChannelBox() {
  const available = useChannelsStore((state) => state.updateAvailable);
  const manual = useChannelsStore((state) => state.manualUpdateState);
  const checking = manual.kind === 'checking';
  const status = manualStatus(manual);

  const showUpdate = () => {
    householdStore.getState().setIsAboutOpen(false);
    channelsStore.getState().openUpdate();
  };

  return (
    <section className="about-channels" aria-labelledby="about-channels-title">
      <h3 className="about-channels__title" id="about-channels-title">
        قنوات Trevanholm
      </h3>
      {available !== null && (
        <button
          type="button"
          className="dialog-frame__primary about-channels__update"
          onClick={showUpdate}
        >
          <Sparkles size={16} aria-hidden="true" />
          <span>يتوفر الإصدار {available.version} — اضغط للعرض والتنزيل</span>
        </button>
      )}
      <div className="about-channels__buttons">
        <button
          type="button"
          className="dialog-frame__secondary"
          onClick={() => channelsStore.getState().openNews()}
        >
          <Newspaper size={16} aria-hidden="true" />
          <span>أخبار الشركة وعروضها</span>
        </button>
        <button
          type="button"
          className="dialog-frame__secondary"
          onClick={() => channelsStore.getState().openProducts()}
        >
          <Package size={16} aria-hidden="true" />
          <span>منتجات Trevanholm</span>
        </button>
      </div>
      <button
        type="button"
        className="dialog-frame__secondary about-channels__check"
        disabled={checking}
        onClick={() => void channelsStore.getState().checkForUpdates(true)}
      >
        <RefreshCw
          size={16}
          aria-hidden="true"
          className={checking ? 'channel-dialog__spin' : undefined}
        />
        <span>{checking ? 'جار التحقق من التحديثات...' : 'التحقق من التحديثات الآن'}</span>
      </button>
      {status !== null && (
        <p className="about-channels__status" role="status">
          {status}
        </p>
      )}
      <p className="about-channels__note">{autoCheckNote}</p>
    </section>
  );
}
