// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { householdStore } from '../core/householdStore';
import { memoryStore } from '../core/testing/memoryStore';
import { AboutDialog } from '../shell/AboutDialog';
import { freshHouseholdStore } from '../shell/testing/swappableStore';
import { AboutChannelBox } from './AboutChannelBox';
import { channelsStore } from './channelsStore';
import { NewsDialog } from './NewsDialog';
import { ProductsDialog } from './ProductsDialog';
import { installMakerService } from './testing/makerService';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

beforeEach(() => {
  freshHouseholdStore(memoryStore());
  channelsStore.setState(channelsStore.getInitialState(), true);
  installMakerService();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function renderAbout() {
  render(
    <>
      <AboutDialog channelBox={<AboutChannelBox />} />
      <NewsDialog />
      <ProductsDialog />
    </>,
  );
  act(() => householdStore.getState().setIsAboutOpen(true));
}

describe("the about dialog's channel box", () => {
  it('sits between the maker block and the footer', () => {
    renderAbout();
    const about = screen.getByRole('dialog', { name: 'حول التطبيق والجهة المطورة' });
    const box = screen.getByRole('region', { name: 'قنوات Trevanholm' });
    expect(box.previousElementSibling?.className).toBe('about-dialog__maker');
    expect(box.nextElementSibling?.className).toBe('about-dialog__footer');
    expect(about.contains(box)).toBe(true);
  });

  it('lists the offered release, the two channels, the check, its status and the note in order', () => {
    channelsStore.setState({
      updateAvailable: { version: '1.3.0', current: '1.2.0', notes: '', date: '' },
      manualUpdateState: { kind: 'available' },
    });
    renderAbout();
    const box = screen.getByRole('region', { name: 'قنوات Trevanholm' });
    const parts = box.querySelectorAll('h3, button, p');
    expect(Array.from(parts, (part) => part.textContent)).toEqual([
      'قنوات Trevanholm',
      'يتوفر الإصدار 1.3.0 — اضغط للعرض والتنزيل',
      'أخبار الشركة وعروضها',
      'منتجات Trevanholm',
      'التحقق من التحديثات الآن',
      'يتوفر إصدار جديد — افتح نافذة التحديث أعلاه للتنزيل والتثبيت.',
      'يفحص التطبيق التحديثات تلقائيًا بصمت كل 6 ساعات ولا يثبّت أي شيء إلا بموافقتك الصريحة. التحديث لا يمسّ بياناتك المالية ولا إعداداتك.',
    ]);
  });

  it.each([
    ['أخبار الشركة وعروضها', 'أخبار Trevanholm'],
    ['منتجات Trevanholm', 'منتجات Trevanholm'],
  ])('"%s" opens its dialog above the about dialog, which stays open', async (button, name) => {
    renderAbout();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await act(async () => undefined);
    expect(screen.getByRole('dialog', { name })).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'حول التطبيق والجهة المطورة' })).toBeTruthy();
    expect(householdStore.getState().isAboutOpen).toBe(true);
  });
});

describe("the channel box's update lines", () => {
  it.each([
    [{ kind: 'idle' }, null],
    [{ kind: 'checking' }, null],
    [{ kind: 'up-to-date' }, '✓ لديك أحدث إصدار متاح (1.2.0).'],
    [{ kind: 'available' }, 'يتوفر إصدار جديد — افتح نافذة التحديث أعلاه للتنزيل والتثبيت.'],
    [
      { kind: 'failed', reason: 'Could not fetch a valid release JSON from the remote' },
      'تعذر التحقق من التحديثات: Could not fetch a valid release JSON from the remote',
    ],
  ] as const)('with the manual state %o the status line reads %s', (manualUpdateState, line) => {
    channelsStore.setState({ manualUpdateState });
    renderAbout();
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(line);
    const check = screen.getByRole('button', {
      name:
        manualUpdateState.kind === 'checking'
          ? 'جار التحقق من التحديثات...'
          : 'التحقق من التحديثات الآن',
    }) as HTMLButtonElement;
    expect(check.disabled).toBe(manualUpdateState.kind === 'checking');
  });

  it('offers the known release; its button closes the about dialog and opens the update', () => {
    channelsStore.setState({
      updateAvailable: { version: '1.3.0', current: '1.2.0', notes: '', date: '' },
    });
    renderAbout();
    fireEvent.click(
      screen.getByRole('button', { name: 'يتوفر الإصدار 1.3.0 — اضغط للعرض والتنزيل' }),
    );
    expect(householdStore.getState().isAboutOpen).toBe(false);
    expect(channelsStore.getState().updateOpen).toBe(true);
  });

  it('the check button asks for a manual check', async () => {
    renderAbout();
    fireEvent.click(screen.getByRole('button', { name: 'التحقق من التحديثات الآن' }));
    await act(async () => undefined);
    // In a plain browser the manual check fails with its sentence.
    expect(screen.getByRole('status').textContent).toBe(
      'تعذر التحقق من التحديثات: فحص التحديث متاح في التطبيق (ويندوز/أندرويد)، وليس في المتصفح.',
    );
  });
});
