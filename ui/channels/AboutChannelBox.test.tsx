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
