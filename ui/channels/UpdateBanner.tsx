import { X } from 'lucide-react';
import { productInfo } from '../core/productInfo';
import { channelsStore } from './channelsStore';
import { isUpdateBannerShown } from './updateChannel';
import { useChannelsStore } from './useChannelsStore';
import './UpdateDialog.css';

/** The strip under the header that tells of a newer version until it is opened or dismissed. */
export function UpdateBanner() {
  const shown = useChannelsStore(isUpdateBannerShown);
  const version = useChannelsStore((state) => state.updateAvailable?.version ?? '');
  if (!shown) return null;
  const { openUpdate, dismissUpdate } = channelsStore.getState();
  return (
    <div className="update-banner">
      <p className="update-banner__text" role="status">
        يتوفر إصدار جديد من {productInfo.headerNameAr}: <bdi dir="ltr">{version}</bdi>
      </p>
      <button type="button" className="update-banner__details" onClick={openUpdate}>
        التفاصيل
      </button>
      <button
        type="button"
        className="update-banner__close"
        title="إخفاء هذا الإشعار حتى إصدار أحدث"
        aria-label="إخفاء إشعار التحديث"
        onClick={dismissUpdate}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
