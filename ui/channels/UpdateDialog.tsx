import { Download, ExternalLink, RefreshCw } from 'lucide-react';
import { useId } from 'react';
import { productInfo } from '../core/productInfo';
import { formatPercent } from '../core/percent';
import { isAndroid } from '../core/shellBridge';
import { DialogFrame } from '../shell/DialogFrame';
import { layers } from '../shell/layers';
import { openChannelLink } from './channelLinks';
import { channelsStore } from './channelsStore';
import { formatByteSize, progressPercent, type DownloadProgress } from './updateRelease';
import { useChannelsStore } from './useChannelsStore';
import './UpdateDialog.css';

const installNote =
  '✓ التحديث لا يمسّ بياناتك ولا إعداداتك — يُستبدل ملفات البرنامج فقط، ومجلد بياناتك يبقى كما هو. وتؤخذ نسخة احتياطية تلقائية قبل بدء التثبيت.';
const phoneNote =
  '📱 نسخة أندرويد تُحدَّث يدويًا: نزّل ملف الـ APK الجديد من موقع الشركة وافتحه على الهاتف ليُثبَّت فوق نسختك الحالية — بياناتك على الجهاز تبقى كما هي.';
const portableNote =
  '🧳 النسخة المحمولة لا تُحدَّث ذاتيًا: نزّل النسخة الجديدة من موقع الشركة واستبدل بها مجلد البرنامج القديم — مجلد Data الذي يحوي بياناتك يبقى كما هو.';
const keepOpenNote =
  'اترك النافذة مفتوحة — عند اكتمال التنزيل يبدأ التثبيت ويُعاد تشغيل التطبيق تلقائيًا.';

/** The program's page on the maker's site, for updates made by hand. */
export const updatePageUrl = `${productInfo.company.website}${productInfo.siteProductId}/`;

/**
 * "51% (1.0 م.ب / 2.0 م.ب)", or the downloaded size alone while the total is unknown; each size
 * is isolated, so that its number and unit stay together inside the left-to-right line.
 */
function ProgressFigures({ progress }: { progress: DownloadProgress }) {
  const percent = progressPercent(progress);
  const downloaded = <bdi>{formatByteSize(progress.downloaded)}</bdi>;
  return (
    <p className="update-dialog__figures" dir="ltr">
      {percent !== null && `${formatPercent(percent)} `}
      {progress.total === null ? (
        downloaded
      ) : (
        <>
          ({downloaded} / <bdi>{formatByteSize(progress.total)}</bdi>)
        </>
      )}
    </p>
  );
}

/** The offered release: its notes, then installing it, or where to get it by hand. */
export function UpdateDialog() {
  const info = useChannelsStore((state) => state.updateAvailable);
  const open = useChannelsStore((state) => state.updateOpen);
  const hasHandle = useChannelsStore((state) => state.updateRaw !== null);
  const isPortable = useChannelsStore((state) => state.isPortable);
  const phase = useChannelsStore((state) => state.installPhase);
  const progress = useChannelsStore((state) => state.installProgress);
  const error = useChannelsStore((state) => state.installError);
  const progressLabelId = useId();

  if (!open || info === null) return null;
  const { closeUpdate, dismissUpdate, installUpdate } = channelsStore.getState();
  const closable = phase === 'info' || phase === 'error';
  const onPhone = isAndroid();
  const percent = progressPercent(progress) ?? 0;

  return (
    <DialogFrame
      layer={layers.updateDialog}
      label="تحديث التطبيق"
      title={`تحديث ${productInfo.productNameAr}`}
      onClose={closable ? closeUpdate : undefined}
      onEscape={closable ? closeUpdate : undefined}
      closeLabel="إغلاق نافذة التحديث"
      className="update-dialog"
      backdropClassName={closable ? undefined : 'update-dialog__backdrop--busy'}
    >
      <div className="update-dialog__versions">
        <span className="update-dialog__sparkle" aria-hidden="true">
          ✨
        </span>
        <div>
          <p className="update-dialog__new">
            يتوفر إصدار جديد: <bdi dir="ltr">{info.version}</bdi>
          </p>
          <p className="update-dialog__current">
            الإصدار المثبت حاليًا: <bdi dir="ltr">{info.current || productInfo.version}</bdi>
          </p>
        </div>
      </div>

      {phase === 'info' && info.notes !== '' && (
        <div className="update-dialog__notes">
          <h3 className="update-dialog__notes-title">جديد هذا الإصدار:</h3>
          <p className="update-dialog__notes-text">{info.notes}</p>
        </div>
      )}

      {phase === 'info' && hasHandle && !isPortable && (
        <>
          <p className="update-dialog__note update-dialog__note--safe">{installNote}</p>
          <div className="update-dialog__actions">
            <button
              type="button"
              className="dialog-frame__primary"
              onClick={() => void installUpdate()}
            >
              <Download size={16} aria-hidden="true" />
              تنزيل وتثبيت
            </button>
            <button type="button" className="dialog-frame__secondary" onClick={dismissUpdate}>
              لاحقًا
            </button>
          </div>
        </>
      )}

      {phase === 'info' && (!hasHandle || isPortable) && (
        <>
          <p className="update-dialog__note">{onPhone ? phoneNote : portableNote}</p>
          <div className="update-dialog__actions">
            <button
              type="button"
              className="dialog-frame__primary"
              onClick={() => openChannelLink(info.downloadUrl ?? updatePageUrl)}
            >
              <ExternalLink size={16} aria-hidden="true" />
              {onPhone ? 'تنزيل النسخة الجديدة' : 'فتح صفحة التنزيل'}
            </button>
            <button type="button" className="dialog-frame__secondary" onClick={dismissUpdate}>
              لاحقًا
            </button>
          </div>
        </>
      )}

      {phase === 'downloading' && (
        <div className="update-dialog__progress">
          <p id={progressLabelId}>جار تنزيل التحديث...</p>
          <ProgressFigures progress={progress} />
          <div
            className="update-dialog__bar"
            role="progressbar"
            aria-labelledby={progressLabelId}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={progressPercent(progress) ?? undefined}
          >
            <div className="update-dialog__fill" style={{ width: `${percent}%` }} />
          </div>
          <p className="update-dialog__note">{keepOpenNote}</p>
        </div>
      )}

      {phase === 'installing' && (
        <p className="update-dialog__installing" role="status">
          اكتمل التنزيل — يبدأ التثبيت الآن ويُعاد تشغيل التطبيق...
        </p>
      )}

      {phase === 'error' && (
        <>
          <div className="update-dialog__error" role="alert">
            <p>تعذر تنزيل التحديث أو تثبيته:</p>
            <p className="update-dialog__error-text" dir="ltr">
              {error}
            </p>
            <p>تحقق من اتصال الإنترنت ثم أعد المحاولة — بياناتك لم تتأثر بشيء.</p>
          </div>
          <div className="update-dialog__actions">
            <button
              type="button"
              className="dialog-frame__primary"
              onClick={() => void installUpdate()}
            >
              <RefreshCw size={16} aria-hidden="true" />
              إعادة المحاولة
            </button>
            <button type="button" className="dialog-frame__secondary" onClick={closeUpdate}>
              إغلاق
            </button>
          </div>
        </>
      )}
    </DialogFrame>
  );
}
