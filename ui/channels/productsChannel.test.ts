import { describe, expect, it } from 'vitest';
import { maxChannelLinkLength, textLimits } from './channelBounds';
import {
  isCurrentProduct,
  parseProductsManifest,
  shippedProducts,
  type ProductEntry,
} from './productsChannel';

const page = 'https://www.trevanholm.com/ourproducts/souq/';
const picture = 'https://www.trevanholm.com/ourproducts/souq.png';

function entry(index: number) {
  return { nameAr: `تطبيق ${index}`, nameEn: `App ${index}` };
}

describe('products manifest', () => {
  it.each([
    ['not an object', 'products'],
    ['no products', { version: 2 }],
    ['products that are not an array', { products: entry(1) }],
    ['no entry with both names', { products: [{ nameAr: 'بلا اسم إنكليزي' }, { nameEn: ' ' }] }],
    ['entries that all lack nameEn', { products: [{ nameAr: 'أ' }, { nameAr: 'ب', nameEn: 3 }] }],
  ])('is unusable with %s', (_, value) => {
    expect(parseProductsManifest(value)).toBeNull();
  });

  it('keeps the first 30 usable entries, skipped elements not counted', () => {
    const products = [null, { nameAr: 'ناقص' }, ...Array.from({ length: 40 }, (_, i) => entry(i))];
    const manifest = parseProductsManifest({ products });
    expect(manifest?.products.map((product) => product.nameEn)).toEqual(
      Array.from({ length: 30 }, (_, i) => `App ${i}`),
    );
  });

  it('normalises an entry and keeps only allowed links and known badges', () => {
    const manifest = parseProductsManifest({
      version: 'two',
      updatedAt: '2026-04-01',
      products: [
        {
          id: '  souq  ',
          nameAr: ' دفتر السوق ',
          nameEn: ' Souq Ledger ',
          desc: ' حسابات المحل ',
          icon: ' 🏪 ',
          image: picture,
          url: page,
          badge: 'new',
        },
        {
          nameAr: 'مدرستي',
          nameEn: 'My  School\tFees',
          icon: '  ',
          image: 'http://www.trevanholm.com/p.png',
          url: 'https://elsewhere.example/school',
          badge: 'New',
        },
      ],
    });
    expect(manifest).toEqual({
      version: 1,
      updatedAt: '2026-04-01',
      products: [
        {
          id: 'souq',
          nameAr: 'دفتر السوق',
          nameEn: 'Souq Ledger',
          desc: ' حسابات المحل ',
          icon: '🏪',
          image: picture,
          url: page,
          badge: 'new',
        },
        // The id made from the English name: lower case, each run of white space one hyphen.
        { id: 'my-school-fees', nameAr: 'مدرستي', nameEn: 'My  School\tFees', desc: '' },
      ],
    });
  });

  it('keeps a numeric version and leaves out an updatedAt that is not a text', () => {
    expect(parseProductsManifest({ version: 4, updatedAt: 5, products: [entry(1)] })).toEqual({
      version: 4,
      products: [{ id: 'app-1', nameAr: 'تطبيق 1', nameEn: 'App 1', desc: '' }],
    });
  });
});

describe('the bounds of a product entry', () => {
  it('cuts long names and descriptions, and drops an over-long emoji or address', () => {
    const longLink = page + 'a'.repeat(maxChannelLinkLength);
    const manifest = parseProductsManifest({
      updatedAt: '2026-04-01'.repeat(50),
      products: [
        {
          nameAr: ` ${'د'.repeat(500)} `,
          nameEn: 'Souq'.repeat(100),
          desc: 'حساب '.repeat(1000),
          icon: '🏪'.repeat(40),
          image: longLink,
          url: longLink,
        },
      ],
    });
    const [product] = manifest!.products;
    expect(manifest!.updatedAt).toHaveLength(textLimits.date);
    expect(product.nameAr).toBe('د'.repeat(textLimits.title - 1) + '…');
    expect(product.nameEn).toBe('Souq'.repeat(100).slice(0, textLimits.title - 1) + '…');
    // Made from the cut English name, itself cut to the length of an id.
    expect(product.id).toBe(product.nameEn.toLowerCase().slice(0, textLimits.id));
    expect(product.desc).toHaveLength(textLimits.body);
    expect(product.desc.endsWith('حساب…')).toBe(true);
    expect(product).not.toHaveProperty('icon');
    expect(product).not.toHaveProperty('image');
    expect(product).not.toHaveProperty('url');
  });

  it('keeps a family emoji of several code units', () => {
    const family = '👨‍👩‍👧‍👦';
    const manifest = parseProductsManifest({ products: [{ ...entry(1), icon: family }] });
    expect(manifest?.products[0].icon).toBe(family);
  });
});

describe('the current program among the products', () => {
  const product = (fields: Partial<ProductEntry>): ProductEntry => ({
    id: 'other',
    nameAr: 'تطبيق',
    nameEn: 'Other',
    desc: '',
    ...fields,
  });

  it.each([
    ['its site id in another case', product({ id: ' Qelvora-WINDOWS ' }), true],
    [
      'its site id, though it mentions Android',
      product({ id: 'qelvora-windows', nameEn: 'Qelvora Android' }),
      true,
    ],
    ['the program name', product({ nameEn: 'qelvora' }), true],
    [
      'a name that begins with the program name',
      product({ nameEn: 'Qelvora Family Edition' }),
      true,
    ],
    ['the program name with Android', product({ nameEn: 'Qelvora for ANDROID' }), false],
    [
      'an Arabic name that says Android',
      product({ nameEn: 'Qelvora', nameAr: 'Qelvora أندرويد' }),
      false,
    ],
    [
      'an Arabic name that says android in Latin',
      product({ nameEn: 'Qelvora', nameAr: 'نسخة android' }),
      false,
    ],
    ['another program', product({ nameEn: 'Souq Ledger' }), false],
    ['a name that only contains the program name', product({ nameEn: 'My Qelvora' }), false],
    ['an English name of blanks', product({ nameEn: '   ' }), false],
  ])('%s: %s', (_, value, expected) => {
    expect(isCurrentProduct(value)).toBe(expected);
  });

  it('is the first built-in entry and none of the others', () => {
    expect(shippedProducts.map(isCurrentProduct)).toEqual([true, false, false, false]);
    expect(shippedProducts[0].desc.endsWith('وهو التطبيق الذي تستخدمه الآن.')).toBe(true);
  });

  it('survives the manifest rules for every built-in entry', () => {
    expect(parseProductsManifest({ products: shippedProducts })?.products).toEqual(shippedProducts);
  });
});
