import { ExternalLink, Newspaper, RefreshCw } from 'lucide-react';
import { useState } from 'react';
import { productInfo } from '../core/productInfo';
import { useTimedStatus } from '../shell/StatusLine';
import { ChannelDialogFrame } from './ChannelDialogFrame';
import { openChannelLink } from './channelLinks';
import { channelsStore } from './channelsStore';
import type { NewsTag } from './newsChannel';
import { useChannelsStore } from './useChannelsStore';

export const newsTagLabels: Readonly<Record<NewsTag, { label: string; tone: string }>> =
  Object.freeze({
    update: { label: 'تحديث للتطبيق', tone: 'blue' },
    offer: { label: 'عرض أو خصم', tone: 'amber' },
    product: { label: 'تطبيق جديد', tone: 'purple' },
    news: { label: 'خبر', tone: 'grey' },
  });

export const refreshFailedText =
  'تعذر جلب آخر الأخبار — قد يكون الاتصال بالإنترنت غير متاح. تُعرض أعلاه آخر نسخة محفوظة.';
export const refreshDoneText = 'تم جلب آخر الأخبار بنجاح.';
/** How long the outcome of a manual refresh stays. */
export const refreshStatusMs = 2500;

/** The maker's news: the cached items, a manual refresh and the public news page. */
export function NewsDialog() {
  const isOpen = useChannelsStore((state) => state.newsOpen);
  const items = useChannelsStore((state) => state.newsItems);
  const updatedAt = useChannelsStore((state) => state.newsUpdatedAt);
  // Kept with the layout: a refresh that ends after the dialog closed shows when it reopens.
  const [isRefreshing, setIsRefreshing] = useState(false);
  const [status, showStatus] = useTimedStatus(refreshStatusMs);

  if (!isOpen) return null;

  const close = () => channelsStore.getState().closeNews();

  const refresh = async () => {
    setIsRefreshing(true);
    const fetched = await channelsStore.getState().fetchNews(true);
    setIsRefreshing(false);
    if (fetched) showStatus(refreshDoneText, 'success');
    else showStatus(refreshFailedText, 'error');
  };

  return (
    <ChannelDialogFrame
      label="أخبار Trevanholm"
      title="أخبار Trevanholm وعروضها"
      icon={<Newspaper className="channel-dialog__icon" size={20} aria-hidden="true" />}
      lead="كل جديد من الشركة: تحديثات التطبيقات، العروض والخصومات، والتطبيقات الجديدة."
      closeLabel="إغلاق نافذة الأخبار"
      onClose={close}
    >
      {items.length === 0 ? (
        <div className="channel-dialog__empty">
          <span className="channel-dialog__empty-icon" aria-hidden="true">
            📭
          </span>
          <p className="channel-dialog__empty-title">لا توجد أخبار محفوظة حاليًا</p>
          <p className="channel-dialog__empty-text">
            قد يكون الاتصال بالإنترنت غير متاح الآن. عد لاحقًا — كلما أصدرت Trevanholm تحديثًا أو عرضًا
            أو تطبيقًا جديدًا سيظهر هنا مباشرة.
          </p>
        </div>
      ) : (
        <>
          {updatedAt !== '' && (
            <p className="channel-dialog__edition">
              نسخة الأخبار المحفوظة — آخر تحديث معلن: <bdi dir="ltr">{updatedAt}</bdi>
            </p>
          )}
          <ul className="news-dialog__items">
            {items.map((item, index) => {
              const tag = newsTagLabels[item.tag] ?? newsTagLabels.news;
              return (
                // Ids from the service need not be unique (nor stay so once cut).
                <li key={`${index}-${item.id}`} className="news-dialog__item">
                  <div className="news-dialog__meta">
                    <span className={`channel-chip channel-chip--${tag.tone}`}>{tag.label}</span>
                    {item.date !== '' && (
                      <span className="news-dialog__date" dir="ltr">
                        {item.date}
                      </span>
                    )}
                  </div>
                  <h3 className="news-dialog__title" dir="auto">
                    {item.title}
                  </h3>
                  {item.body !== '' && (
                    <p className="news-dialog__body" dir="auto">
                      {item.body}
                    </p>
                  )}
                  {item.link !== undefined && (
                    <button
                      type="button"
                      className="channel-dialog__link"
                      onClick={() => openChannelLink(item.link!)}
                    >
                      <ExternalLink size={14} aria-hidden="true" />
                      <span>عرض التفاصيل</span>
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}

      <div className="channel-dialog__footer">
        {/* One live region for the dialog's life, so the outcome is announced when it appears. */}
        <div role="status">
          {status.text !== '' && (
            <p
              className={`channel-dialog__status channel-dialog__status--${
                status.tone === 'success' ? 'done' : 'failed'
              }`}
            >
              {status.text}
            </p>
          )}
        </div>
        <p className="channel-dialog__hint">
          تصل الأخبار تلقائيًا عند فتح التطبيق، ويمكن تحديثها يدويًا هنا.
        </p>
        <div className="channel-dialog__actions">
          <button
            type="button"
            className="dialog-frame__primary"
            disabled={isRefreshing}
            onClick={() => void refresh()}
          >
            <RefreshCw
              className={isRefreshing ? 'channel-dialog__spin' : undefined}
              size={16}
              aria-hidden="true"
            />
            <span>{isRefreshing ? 'جار التحديث...' : 'تحديث الأخبار'}</span>
          </button>
          <button
            type="button"
            className="dialog-frame__secondary"
            onClick={() => openChannelLink(productInfo.channels.newsPage)}
          >
            <ExternalLink size={16} aria-hidden="true" />
            <span>صفحة الأخبار الكاملة</span>
          </button>
        </div>
      </div>
    </ChannelDialogFrame>
  );
}
