// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { householdStore } from '../core/householdStore';
import { installFakeShell, removeFakeShell } from '../core/testing/fakeShell';
import { memoryStore } from '../core/testing/memoryStore';
import { AboutDialog, contactText } from './AboutDialog';
import { freshHouseholdStore } from './testing/swappableStore';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

const copyLabel = 'نسخ معلومات الاتصال بالكامل';

async function settle() {
  await act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });
}

function openAbout() {
  act(() => householdStore.getState().setIsAboutOpen(true));
}

function dialog(): HTMLElement {
  return screen.getByRole('dialog', { name: 'حول التطبيق والجهة المطورة' });
}

function link(name: string): HTMLAnchorElement {
  return screen.getByRole('link', { name }) as HTMLAnchorElement;
}

function stubClipboard(writeText: (text: string) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 11, 16, 12, 0, 0));
  freshHouseholdStore(memoryStore());
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  Reflect.deleteProperty(navigator, 'clipboard');
  vi.useRealTimers();
});

describe('about dialog', () => {
  it('shows the product block, the maker block and the footer, without the channels', () => {
    render(<AboutDialog />);
    expect(screen.queryByRole('dialog')).toBeNull();
    openAbout();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Qelvora');
    expect(screen.getByText('Qelvora v1.2.0 (Build 120)').getAttribute('dir')).toBe('ltr');
    expect(screen.getByAltText('شعار Qelvora').getAttribute('src')).toBe('./qelvo-logo.png');
    expect(screen.getByAltText('شعار شركة Trevanholm').getAttribute('src')).toBe(
      './trevanholm-logo.png',
    );
    const text = dialog().textContent!;
    for (const part of [
      'تطبيق ويندوز ذكي عربي مخصص لمساعدة الأسر السورية على تنظيم الدخل والمصاريف والميزانيات والديون والالتزامات المالية بطريقة مبسطة وآمنة.',
      'الجهة المبرمجة والمالكة:',
      'Trevanholm — Trevanholm',
      'حلول رقمية بسيطة تخدم الأسرة',
      'دمشق، سوريا',
      'Damascus, Syria',
      '© 2026 Trevanholm',
    ]) {
      expect(text).toContain(part);
    }
    expect(text).not.toContain('قنوات Trevanholm');
    expect(
      screen.getAllByRole('link').map((entry) => [entry.textContent, entry.getAttribute('href')]),
    ).toEqual([
      ['www.trevanholm.com', 'https://www.trevanholm.com/'],
      ['البريد الإلكتروني', 'mailto:info@trevanholm.com'],
      ['الاتصال بالهاتف', 'tel:+963 944 120 120'],
      ['محادثة واتساب', 'https://wa.me/963944120120'],
    ]);
  });

  it.each([
    {
      name: 'the close button',
      close: () => fireEvent.click(screen.getByRole('button', { name: 'إغلاق' })),
    },
    { name: 'Escape', close: () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' }) },
  ])('$name clears the open flag', ({ close }) => {
    render(<AboutDialog />);
    openAbout();
    expect(document.activeElement).toBe(dialog());
    close();
    expect(householdStore.getState().isAboutOpen).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('opens the guide at its index and shows no failure of it', async () => {
    const shell = installFakeShell({
      open_help: () => {
        throw 'Help page is not installed beside the app.';
      },
      open_external: () => {
        throw 'The system could not open the link: exit code: 3';
      },
    });
    render(<AboutDialog />);
    openAbout();
    fireEvent.click(screen.getByRole('button', { name: 'دليل الاستخدام الشامل' }));
    await settle();
    expect(shell.calls.map((call) => call.args)).toEqual([
      { page: 'index' },
      { url: 'https://www.trevanholm.com/qelvora-windows/help/index.html' },
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('opens a link through the system instead of following it', async () => {
    const shell = installFakeShell({ open_external: () => null });
    render(<AboutDialog />);
    openAbout();
    const followed = fireEvent.click(link('محادثة واتساب'));
    expect(followed).toBe(false);
    await settle();
    expect(shell.calls).toEqual([
      { name: 'open_external', args: { url: 'https://wa.me/963944120120' } },
    ]);
  });

  it('shows a link failure under the block, keeps it across a reopening, and the next click clears it', async () => {
    const shell = installFakeShell({
      open_external: () => {
        throw 'The system could not open the link: exit code: 3';
      },
    });
    render(<AboutDialog />);
    openAbout();
    fireEvent.click(link('البريد الإلكتروني'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'The system could not open the link: exit code: 3',
    );
    expect(shell.calls[0].args).toEqual({ url: 'mailto:info@trevanholm.com' });

    act(() => householdStore.getState().setIsAboutOpen(false));
    openAbout();
    expect(screen.getByRole('alert').textContent).toBe(
      'The system could not open the link: exit code: 3',
    );

    shell.handle('open_external', () => null);
    fireEvent.click(link('الاتصال بالهاتف'));
    expect(screen.queryByRole('alert')).toBeNull();
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('copies the contact details and confirms for 2,000 ms', async () => {
    const written: string[] = [];
    stubClipboard(async (text) => void written.push(text));
    render(<AboutDialog />);
    openAbout();
    fireEvent.click(screen.getByRole('button', { name: copyLabel }));
    await settle();
    expect(written).toEqual([contactText()]);
    for (const part of [
      'Qelvora',
      'Qelvora v1.2.0 (Build 120)',
      'Trevanholm',
      'info@trevanholm.com',
      '+963 944 120 120',
      '+963 933 120 120',
      'https://wa.me/963944120120',
      'https://www.trevanholm.com/',
    ]) {
      expect(written[0]).toContain(part);
    }
    expect(screen.getByRole('button', { name: 'تم نسخ معلومات الاتصال!' })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(1999));
    expect(screen.queryByRole('button', { name: copyLabel })).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByRole('button', { name: copyLabel })).toBeTruthy();
  });

  it.each([
    {
      name: 'a refused clipboard',
      install: () => stubClipboard(() => Promise.reject(new Error('NotAllowedError'))),
    },
    { name: 'no clipboard at all', install: () => undefined },
  ])('$name shows the copy failure', async ({ install }) => {
    install();
    render(<AboutDialog />);
    openAbout();
    fireEvent.click(screen.getByRole('button', { name: copyLabel }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('تعذر نسخ معلومات الاتصال إلى الحافظة.');
    expect(screen.getByRole('button', { name: copyLabel })).toBeTruthy();
  });
});
