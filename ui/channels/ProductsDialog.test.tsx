// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, removeFakeShell } from '../core/testing/fakeShell';
import { channelsStore } from './channelsStore';
import { parseProductsManifest, shippedProducts, type ProductsSource } from './productsChannel';
import { ProductsDialog, productsSourceText } from './ProductsDialog';

function showProducts(source: ProductsSource | null) {
  act(() => channelsStore.setState({ productsOpen: true, productsSource: source }));
}

function dialog() {
  return screen.getByRole('dialog', { name: 'منتجات Trevanholm' });
}

function cards() {
  return within(dialog()).getAllByRole('listitem');
}

beforeEach(() => {
  channelsStore.setState(channelsStore.getInitialState(), true);
});

afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe('products dialog', () => {
  it('shows the built-in list with the current program marked and without its link', () => {
    render(<ProductsDialog />);
    expect(screen.queryByRole('dialog')).toBeNull();
    showProducts({ kind: 'shipped', products: [...shippedProducts] });
    const shown = cards();
    expect(shown.map((card) => within(card).getByRole('heading').textContent)).toEqual(
      shippedProducts.map((entry) => entry.nameAr),
    );
    expect(shown[0].className).toBe('product-card product-card--current');
    expect(within(shown[0]).getByText('التطبيق الحالي')).toBeTruthy();
    expect(within(shown[0]).queryByRole('button')).toBeNull();
    expect(
      shown.map((card) => within(card).queryAllByRole('button', { name: 'صفحة المنتج' }).length),
    ).toEqual([0, 1, 1, 0]);
    expect(dialog().textContent).toContain(
      'القائمة المدمجة في التطبيق (تعذر الوصول إلى موقع الشركة الآن)',
    );
  });

  it('shows a fetched entry with its picture, English name, badge and description as text', () => {
    const manifest = parseProductsManifest({
      products: [
        {
          nameAr: 'دفتر <i>السوق</i>',
          nameEn: 'Souq Ledger',
          desc: '<script>alert(1)</script>',
          image: 'https://www.trevanholm.com/ourproducts/souq.png',
          badge: 'featured',
          url: 'https://www.trevanholm.com/souq/',
        },
        { nameAr: 'قريب', nameEn: 'Soon', icon: '🚀', badge: 'coming' },
        { nameAr: 'جديد', nameEn: 'Fresh', badge: 'new' },
      ],
    })!;
    render(<ProductsDialog />);
    showProducts({
      kind: 'live',
      products: manifest.products,
      fetchedAt: new Date().toISOString(),
    });
    const [souq, soon, fresh] = cards();
    expect(within(souq).getByRole('heading').textContent).toBe('دفتر <i>السوق</i>');
    expect(souq.querySelector('i, script')).toBeNull();
    expect(within(souq).getByText('<script>alert(1)</script>')).toBeTruthy();
    expect(within(souq).getByText('Souq Ledger').getAttribute('dir')).toBe('ltr');
    expect(souq.querySelector('img')!.getAttribute('src')).toBe(
      'https://www.trevanholm.com/ourproducts/souq.png',
    );
    expect(
      [souq, soon, fresh].map((card) => card.querySelector('.channel-chip')!.textContent),
    ).toEqual(['مميز', 'قريبًا', 'جديد']);
    expect(soon.querySelector('.product-card__icon')!.textContent).toBe('🚀');
    expect(fresh.querySelector('.product-card__icon')!.textContent).toBe('📦');

    // A picture that cannot be loaded gives way to the emoji.
    fireEvent.error(souq.querySelector('img')!);
    expect(souq.querySelector('img')).toBeNull();
    expect(souq.querySelector('.product-card__icon')!.textContent).toBe('📦');
  });

  it('says it is preparing before the first source, and that it cannot show anything', () => {
    render(<ProductsDialog />);
    showProducts(null);
    expect(dialog().textContent).toContain('تعذر عرض المنتجات الآن — حاول لاحقًا.');
    expect(dialog().textContent).toContain('جار التحضير…');
  });

  it.each([
    ['live', 'القائمة الحية من موقع الشركة — آخر مزامنة: 05/04/2026 09:07'],
    ['cache', 'نسخة محفوظة محليًا — آخر مزامنة: 05/04/2026 09:07'],
  ] as const)('names a %s source with its local sync time', (kind, text) => {
    const fetchedAt = new Date(2026, 3, 5, 9, 7, 30).toISOString();
    expect(productsSourceText({ kind, products: [], fetchedAt })).toBe(text);
  });

  it('opens product pages, the products page and the website through the system', async () => {
    const shell = installFakeShell({ open_external: () => null });
    render(<ProductsDialog />);
    showProducts({ kind: 'shipped', products: [...shippedProducts] });
    fireEvent.click(within(cards()[1]).getByRole('button', { name: 'صفحة المنتج' }));
    fireEvent.click(screen.getByRole('button', { name: 'صفحة المنتجات الكاملة' }));
    fireEvent.click(screen.getByRole('button', { name: 'موقع الشركة' }));
    fireEvent.click(screen.getByRole('button', { name: 'إغلاق نافذة المنتجات' }));
    await act(async () => undefined);
    expect(shell.calls.map((call) => call.args.url)).toEqual([
      shippedProducts[1].url,
      'https://www.trevanholm.com/ourproducts/',
      'https://www.trevanholm.com/',
    ]);
    expect(channelsStore.getState().productsOpen).toBe(false);
  });
});
