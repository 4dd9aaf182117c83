import { ExternalLink, Globe, Package } from 'lucide-react';
import { useState } from 'react';
import { formatDateTimeDmy } from '../core/dates';
import { productInfo } from '../core/productInfo';
import { channelsStore } from './channelsStore';
import { ChannelDialogFrame } from './ChannelDialogFrame';
import { openChannelLink } from './channelLinks';
import {
  isCurrentProduct,
  type ProductBadge,
  type ProductEntry,
  type ProductsSource,
} from './productsChannel';
import { useChannelsStore } from './useChannelsStore';

export const productBadgeLabels: Readonly<Record<ProductBadge, { label: string; tone: string }>> =
  Object.freeze({
    new: { label: 'جديد', tone: 'green' },
    coming: { label: 'قريبًا', tone: 'amber' },
    featured: { label: 'مميز', tone: 'purple' },
  });

/** Where the list shown comes from, for the dialog's footer. */
export function productsSourceText(source: ProductsSource): string {
  switch (source.kind) {
    case 'live':
      return `القائمة الحية من موقع الشركة — آخر مزامنة: ${formatDateTimeDmy(source.fetchedAt)}`;
    case 'cache':
      return `نسخة محفوظة محليًا — آخر مزامنة: ${formatDateTimeDmy(source.fetchedAt)}`;
    case 'shipped':
      return 'القائمة المدمجة في التطبيق (تعذر الوصول إلى موقع الشركة الآن)';
  }
}

function ProductPicture({ entry }: { entry: ProductEntry }) {
  // A picture that does not load gives way to the entry's emoji.
  const [failed, setFailed] = useState(false);
  if (entry.image !== undefined && !failed) {
    return (
      <img
        className="product-card__image"
        src={entry.image}
        alt=""
        onError={() => setFailed(true)}
      />
    );
  }
  return (
    <span className="product-card__icon" aria-hidden="true">
      {entry.icon ?? '📦'}
    </span>
  );
}

function ProductCard({ entry }: { entry: ProductEntry }) {
  const current = isCurrentProduct(entry);
  const badge = !current && entry.badge !== undefined ? productBadgeLabels[entry.badge] : null;
  return (
    <li className={current ? 'product-card product-card--current' : 'product-card'}>
      <ProductPicture entry={entry} />
      <div className="product-card__text">
        <div className="product-card__names">
          <h3 className="product-card__name" dir="auto">
            {entry.nameAr}
          </h3>
          {current && <span className="channel-chip channel-chip--blue">التطبيق الحالي</span>}
          {badge !== null && (
            <span className={`channel-chip channel-chip--${badge.tone}`}>{badge.label}</span>
          )}
        </div>
        <p className="product-card__name-en" dir="ltr">
          {entry.nameEn}
        </p>
        {entry.desc !== '' && (
          <p className="product-card__desc" dir="auto">
            {entry.desc}
          </p>
        )}
        {!current && entry.url !== undefined && (
          <button
            type="button"
            className="channel-dialog__link"
            onClick={() => openChannelLink(entry.url!)}
          >
            <ExternalLink size={14} aria-hidden="true" />
            <span>صفحة المنتج</span>
          </button>
        )}
      </div>
    </li>
  );
}

/** The maker's programs: the live list, the cached one, or the one built into the program. */
export function ProductsDialog() {
  const isOpen = useChannelsStore((state) => state.productsOpen);
  const source = useChannelsStore((state) => state.productsSource);
  if (!isOpen) return null;

  const close = () => channelsStore.getState().closeProducts();
  const products = source?.products ?? [];

  return (
    <ChannelDialogFrame
      label="منتجات Trevanholm"
      title="منتجات Trevanholm"
      icon={<Package className="channel-dialog__icon" size={20} aria-hidden="true" />}
      lead="من عائلة تطبيقات الشركة — الترتيب والشارات من موقع الشركة مباشرة."
      closeLabel="إغلاق نافذة المنتجات"
      onClose={close}
      wide
    >
      {products.length === 0 ? (
        <p className="channel-dialog__empty-text">تعذر عرض المنتجات الآن — حاول لاحقًا.</p>
      ) : (
        <ul className="products-dialog__grid">
          {products.map((entry, index) => (
            <ProductCard key={`${index}-${entry.id}`} entry={entry} />
          ))}
        </ul>
      )}

      <div className="channel-dialog__footer">
        <p className="channel-dialog__hint">
          {source === null ? 'جار التحضير…' : productsSourceText(source)}
        </p>
        <div className="channel-dialog__actions">
          <button
            type="button"
            className="dialog-frame__secondary"
            onClick={() => openChannelLink(productInfo.channels.productsPage)}
          >
            <ExternalLink size={16} aria-hidden="true" />
            <span>صفحة المنتجات الكاملة</span>
          </button>
          <button
            type="button"
            className="dialog-frame__secondary"
            onClick={() => openChannelLink(productInfo.company.website)}
          >
            <Globe size={16} aria-hidden="true" />
            <span>موقع الشركة</span>
          </button>
        </div>
      </div>
    </ChannelDialogFrame>
  );
}
