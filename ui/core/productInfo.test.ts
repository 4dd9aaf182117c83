import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { buildSettings } from './buildSettings';
import { onlineHelpBase, productInfo, productVersionLabel } from './productInfo';

const settings = JSON.parse(
  readFileSync(new URL('../../settings/product.json', import.meta.url), 'utf8'),
) as Record<string, string>;

describe('productInfo', () => {
  it('takes names, version and the maker host from the build settings the host uses too', () => {
    expect(buildSettings).toMatchObject(settings);
    expect(productInfo.productNameAr).toBe(settings.productNameAr);
    expect(productInfo.headerNameAr).toBe(settings.productNameAr);
    expect(productInfo.productNameEn).toBe(settings.productName);
    expect(productInfo.version).toBe(settings.version);
    expect(productInfo.channels.updater).toBe(
      `https://${settings.makerHost}${settings.updatePath}`,
    );
  });

  it('holds the fixed product values', () => {
    expect(productInfo).toMatchObject({
      productNameAr: 'Qelvora',
      productNameEn: 'Qelvora',
      version: '1.2.0',
      build: 120,
      artifactSlug: 'qelvora',
      siteProductId: 'qelvora-windows',
      androidArtifactSlug: 'qelvora-android',
      taglineAr: 'نظام إدارة مالية منزلية عربي مبسّط ومجاني بالكامل',
      descriptionAr:
        'تطبيق ويندوز ذكي عربي مخصص لمساعدة الأسر السورية على تنظيم الدخل والمصاريف والميزانيات والديون والالتزامات المالية بطريقة مبسطة وآمنة.',
      logos: { company: './trevanholm-logo.png', app: './qelvo-logo.png' },
      company: { nameAr: 'Trevanholm', nameEn: 'Trevanholm' },
    });
    expect(Object.isFrozen(productInfo.company)).toBe(true);
  });

  it('addresses every channel over https on the maker host', () => {
    expect(productInfo.channels).toEqual({
      news: 'https://www.trevanholm.com/latestnews/news.json',
      newsPage: 'https://www.trevanholm.com/latestnews/',
      products: 'https://www.trevanholm.com/ourproducts/products.json',
      productsPage: 'https://www.trevanholm.com/ourproducts/',
      updater: 'https://www.trevanholm.com/qelvora-windows/latest.json',
      androidUpdater: 'https://www.trevanholm.com/qelvora-android/latest.json',
      androidPage: 'https://www.trevanholm.com/qelvora-android/',
      androidReleases: 'https://www.trevanholm.com/qelvora-android/releases/',
    });
  });

  it('fills every contact field of the maker', () => {
    for (const [field, value] of Object.entries(productInfo.company)) {
      expect(value, field).not.toBe('');
    }
    expect(productInfo.company.website.startsWith('https://www.trevanholm.com')).toBe(true);
    expect(productInfo.company.whatsapp.startsWith('https://')).toBe(true);
  });

  it('labels the version and places the online help', () => {
    expect(productVersionLabel).toBe('Qelvora v1.2.0 (Build 120)');
    expect(onlineHelpBase).toBe('https://www.trevanholm.com/qelvora-windows/help/');
  });
});
