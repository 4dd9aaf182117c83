// The maker's product list: the manifest as the service sends it, the rules that turn it into
// the products dialog's cards, the cached copy, and the list built into the program for when
// neither the service nor the cache has one.
import { makerOrigin } from '../core/buildSettings';
import { productInfo } from '../core/productInfo';
import { cutId, cutText, maxIconLength, textLimits } from './channelBounds';
import { queueChannelJob, readChannelCache, writeChannelCache } from './channelCache';
import { channelFetchTimeoutMs, fetchChannelJson } from './channelFetch';
import { isAllowedChannelLink } from './channelLinks';
import { isJsonObject } from './newsChannel';

export const maxProducts = 30;

export const productBadges = ['new', 'coming', 'featured'] as const;
export type ProductBadge = (typeof productBadges)[number];

export interface ProductEntry {
  id: string;
  nameAr: string;
  nameEn: string;
  desc: string;
  icon?: string;
  image?: string;
  url?: string;
  badge?: ProductBadge;
}

export interface ProductsManifest {
  version: number;
  updatedAt?: string;
  products: ProductEntry[];
}

export interface ProductsCache {
  fetchedAt: string;
  manifest: ProductsManifest;
}

export type ProductsSource =
  | { kind: 'live' | 'cache'; products: ProductEntry[]; fetchedAt: string; updatedAt?: string }
  | { kind: 'shipped'; products: ProductEntry[] };

function trimmedText(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function productEntry(element: unknown): ProductEntry | null {
  if (!isJsonObject(element)) return null;
  const nameAr = cutText(trimmedText(element.nameAr), textLimits.title);
  const nameEn = cutText(trimmedText(element.nameEn), textLimits.title);
  if (nameAr === '' || nameEn === '') return null;
  const id = trimmedText(element.id);
  const entry: ProductEntry = {
    id: cutId(id !== '' ? id : nameEn.toLowerCase().replace(/\s+/g, '-')),
    nameAr,
    nameEn,
    desc: typeof element.desc === 'string' ? cutText(element.desc, textLimits.body) : '',
  };
  // A longer "emoji" is no emoji; the card's own one stands in.
  const icon = trimmedText(element.icon);
  if (icon !== '' && icon.length <= maxIconLength) entry.icon = icon;
  if (isAllowedChannelLink(element.image)) entry.image = element.image;
  if (isAllowedChannelLink(element.url)) entry.url = element.url;
  const badge = productBadges.find((known) => known === element.badge);
  if (badge !== undefined) entry.badge = badge;
  return entry;
}

/**
 * The usable product list in `value` (at most 30 entries, texts cut to `textLimits`), or null when
 * none survives.
 */
export function parseProductsManifest(value: unknown): ProductsManifest | null {
  if (!isJsonObject(value) || !Array.isArray(value.products)) return null;
  const products: ProductEntry[] = [];
  for (const element of value.products as unknown[]) {
    if (products.length === maxProducts) break;
    const entry = productEntry(element);
    if (entry !== null) products.push(entry);
  }
  if (products.length === 0) return null;
  const manifest: ProductsManifest = {
    version: typeof value.version === 'number' ? value.version : 1,
    products,
  };
  if (typeof value.updatedAt === 'string')
    manifest.updatedAt = cutText(value.updatedAt, textLimits.date);
  return manifest;
}

/** The cached product list, or null when there is none, its list is unusable or it has no time. */
export async function readProductsCache(): Promise<ProductsCache | null> {
  const value = await readChannelCache('products');
  if (!isJsonObject(value) || typeof value.fetchedAt !== 'string') return null;
  const manifest = parseProductsManifest(value.manifest);
  return manifest === null ? null : { fetchedAt: value.fetchedAt, manifest };
}

export function writeProductsCache(fetchedAt: string, manifest: ProductsManifest): Promise<void> {
  const record: ProductsCache = { fetchedAt, manifest };
  return queueChannelJob('products', () => writeChannelCache('products', record));
}

export async function fetchProductsManifest(): Promise<ProductsManifest | null> {
  return parseProductsManifest(
    await fetchChannelJson(productInfo.channels.products, channelFetchTimeoutMs),
  );
}

/** The program's English name without any " <year> …" tail, lower-cased. */
const shortProductName = productInfo.productNameEn
  .replace(/ \d{4} .*$/s, '')
  .trim()
  .toLowerCase();

/** True for the entry that stands for this program, never for a phone edition. */
export function isCurrentProduct(entry: ProductEntry): boolean {
  const id = entry.id.trim().toLowerCase();
  if (id !== '' && id === productInfo.siteProductId.toLowerCase()) return true;
  const nameEn = entry.nameEn.trim().toLowerCase();
  if (nameEn === '') return false;
  const mentionsPhone = (name: string) => /android/i.test(name) || name.includes('أندرويد');
  if (mentionsPhone(nameEn) || mentionsPhone(entry.nameAr)) return false;
  return nameEn.startsWith(shortProductName);
}

/** The list built into the program; the first entry is the program itself. */
export const shippedProducts: readonly ProductEntry[] = Object.freeze([
  {
    id: productInfo.siteProductId,
    nameAr: productInfo.productNameAr,
    nameEn: productInfo.productNameEn,
    icon: '⚖️',
    desc: 'إدارة مالية منزلية للأسرة: الدخل والمصاريف والمحافظ والميزانيات والديون — وهو التطبيق الذي تستخدمه الآن.',
  },
  {
    id: 'souq-ledger',
    nameAr: 'دفتر السوق',
    nameEn: 'Souq Ledger',
    icon: '🏪',
    desc: 'حسابات المحلات الصغيرة: المبيعات والمشتريات وديون الزبائن في مكان واحد.',
    url: `${makerOrigin}/souq-ledger/`,
  },
  {
    id: 'madrasa-fees',
    nameAr: 'أقساط المدرسة',
    nameEn: 'Madrasa Fees',
    icon: '🎒',
    desc: 'متابعة أقساط المدارس ومصاريف الطلاب ومواعيد الدفع لكل ولد.',
    url: `${makerOrigin}/madrasa-fees/`,
  },
  {
    id: 'jamiya-circle',
    nameAr: 'دائرة الجمعية',
    nameEn: 'Jamiya Circle',
    icon: '🤝',
    desc: 'تنظيم الجمعيات المالية بين الأصدقاء والأقارب: الأدوار والأقساط والقبض.',
  },
] satisfies ProductEntry[]);

/** What the products dialog shows before any fetch of this run: the cache, else the built-in list. */
export async function initialProductsSource(): Promise<ProductsSource> {
  const cache = await readProductsCache();
  if (cache === null) return { kind: 'shipped', products: [...shippedProducts] };
  return {
    kind: 'cache',
    products: cache.manifest.products,
    fetchedAt: cache.fetchedAt,
    updatedAt: cache.manifest.updatedAt,
  };
}

/** The list fetched now, stored as the new cache; null when the service gave none. */
export async function fetchLiveProducts(): Promise<ProductsSource | null> {
  const manifest = await fetchProductsManifest();
  if (manifest === null) return null;
  const fetchedAt = new Date().toISOString();
  await writeProductsCache(fetchedAt, manifest);
  return { kind: 'live', products: manifest.products, fetchedAt, updatedAt: manifest.updatedAt };
}
