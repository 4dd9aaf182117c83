// The program's constant product record. Names, version and the maker's host come from the build
// settings, which the host is built from as well, so the two halves always name the same program
// and reach the same service.
import { buildSettings, makerOrigin } from './buildSettings';
import { deepFreeze } from './deepFreeze';
import type { DeepReadonly } from './model';

export interface CompanyInfo {
  nameAr: string;
  nameEn: string;
  sloganAr: string;
  website: string;
  websiteLabel: string;
  email: string;
  phone1: string;
  phone2: string;
  /** A chat link of a messaging service. */
  whatsapp: string;
  addressAr: string;
  addressEn: string;
}

/** Full https addresses of the maker's services. */
export interface ProductChannels {
  news: string;
  newsPage: string;
  products: string;
  productsPage: string;
  updater: string;
  androidUpdater: string;
  androidPage: string;
  androidReleases: string;
}

export interface ProductInfo {
  productNameAr: string;
  productNameEn: string;
  headerNameAr: string;
  version: string;
  build: number;
  artifactSlug: string;
  siteProductId: string;
  taglineAr: string;
  descriptionAr: string;
  company: CompanyInfo;
  channels: ProductChannels;
  androidArtifactSlug: string;
  logos: { company: string; app: string };
}

const siteProductId = 'qelvora-windows';
const androidArtifactSlug = 'qelvora-android';
const makerName = 'Trevanholm';
/** The maker's domain without the web prefix, for its mail address. */
const makerDomain = buildSettings.makerHost.replace(/^www\./, '');

export const productInfo: DeepReadonly<ProductInfo> = deepFreeze({
  productNameAr: buildSettings.productNameAr,
  productNameEn: buildSettings.productName,
  headerNameAr: buildSettings.productNameAr,
  version: buildSettings.version,
  build: 120,
  artifactSlug: 'qelvora',
  siteProductId,
  taglineAr: 'نظام إدارة مالية منزلية عربي مبسّط ومجاني بالكامل',
  descriptionAr:
    'تطبيق ويندوز ذكي عربي مخصص لمساعدة الأسر السورية على تنظيم الدخل والمصاريف والميزانيات والديون والالتزامات المالية بطريقة مبسطة وآمنة.',
  company: {
    nameAr: makerName,
    nameEn: makerName,
    sloganAr: 'حلول رقمية بسيطة تخدم الأسرة',
    website: `${makerOrigin}/`,
    websiteLabel: buildSettings.makerHost,
    email: `info@${makerDomain}`,
    phone1: '+963 944 120 120',
    phone2: '+963 933 120 120',
    whatsapp: 'https://wa.me/963944120120',
    addressAr: 'دمشق، سوريا',
    addressEn: 'Damascus, Syria',
  },
  channels: {
    news: `${makerOrigin}/latestnews/news.json`,
    newsPage: `${makerOrigin}/latestnews/`,
    products: `${makerOrigin}/ourproducts/products.json`,
    productsPage: `${makerOrigin}/ourproducts/`,
    // The same path the host's update client asks.
    updater: `${makerOrigin}${buildSettings.updatePath}`,
    androidUpdater: `${makerOrigin}/${androidArtifactSlug}/latest.json`,
    androidPage: `${makerOrigin}/${androidArtifactSlug}/`,
    androidReleases: `${makerOrigin}/${androidArtifactSlug}/releases/`,
  },
  androidArtifactSlug,
  logos: { company: './trevanholm-logo.png', app: './qelvo-logo.png' },
} satisfies ProductInfo);

/** For example "Qelvora v1.2.0 (Build 120)". */
export const productVersionLabel = `${productInfo.productNameEn} v${productInfo.version} (Build ${productInfo.build})`;

/** Where the maker keeps the online copy of the help pages. */
export const onlineHelpBase = `${makerOrigin}/${productInfo.siteProductId}/help/`;
