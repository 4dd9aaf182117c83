// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapshot } from '../core/defaults';
import { householdStore } from '../core/householdStore';
import type { HouseholdSnapshot } from '../core/model';
import { memoryStore, type HeldCall, type MemoryStore } from '../core/testing/memoryStore';
import { AppRoot } from './AppRoot';
import { installLocalStorage, installWindowWidth } from './testing/pageStubs';
import { endSplashWait, resetSplashWait } from './splashWait';
import { freshHouseholdStore } from './testing/swappableStore';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

const loadingText = 'جار تحميل بياناتك… · انقر للتخطي';
const preparingText = 'جار التحضير… · انقر للتخطي';

function storedSnapshot(): HouseholdSnapshot {
  const snapshot = defaultSnapshot();
  snapshot.familyProfile = { ...snapshot.familyProfile, name: 'عائلة سليم', isConfigured: true };
  return snapshot;
}

type Screen = 'splash, loading' | 'splash, loaded' | 'layout' | 'error';

function shownScreen(): Screen {
  if (document.querySelector('.app-layout')) return 'layout';
  if (screen.queryByRole('alert')) return 'error';
  if (screen.queryByText(loadingText)) return 'splash, loading';
  if (screen.queryByText(preparingText)) return 'splash, loaded';
  throw new Error('nothing recognisable on the page');
}

let now = 0;

async function advanceTo(ms: number): Promise<void> {
  const step = ms - now;
  now = ms;
  await act(() => vi.advanceTimersByTimeAsync(Math.max(step, 0)));
}

function splash(): HTMLElement {
  return screen.getByRole('status');
}

let backend: MemoryStore;

beforeEach(() => {
  vi.useFakeTimers();
  now = 0;
  installWindowWidth(1280);
  installLocalStorage();
  backend = memoryStore({ data: storedSnapshot(), revision: 4 });
  freshHouseholdStore(backend);
  resetSplashWait();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('start-up gate', () => {
  it.each<{ name: string; loadAt: number; clickAt?: number; layoutAt: number }>([
    { name: 'data loaded at 200 ms: the layout at 3,000 ms', loadAt: 200, layoutAt: 3000 },
    {
      name: 'data at 50 ms, click at 100 ms: the layout at once',
      loadAt: 50,
      clickAt: 100,
      layoutAt: 100,
    },
    {
      name: 'click at 100 ms during loading, data at 200 ms: the layout when loading ends',
      loadAt: 200,
      clickAt: 100,
      layoutAt: 200,
    },
    { name: 'data loaded at 5 s: loading text until then', loadAt: 5000, layoutAt: 5000 },
  ])('$name', async ({ loadAt, clickAt, layoutAt }) => {
    const load: HeldCall = backend.hold('load');
    render(<AppRoot />);
    await load.reached;
    expect(shownScreen()).toBe('splash, loading');

    const events = [
      { at: loadAt, run: () => load.release() },
      ...(clickAt === undefined ? [] : [{ at: clickAt, run: () => fireEvent.click(splash()) }]),
    ].sort((a, b) => a.at - b.at);

    for (const event of events) {
      await advanceTo(event.at - 1);
      expect(shownScreen()).toBe(now < loadAt ? 'splash, loading' : 'splash, loaded');
      await advanceTo(event.at);
      event.run();
      await advanceTo(event.at);
    }
    if (now < layoutAt) {
      await advanceTo(layoutAt - 1);
      expect(shownScreen()).toBe('splash, loaded');
      await advanceTo(layoutAt);
    }
    expect(shownScreen()).toBe('layout');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each<{ name: string; early: boolean }>([
    { name: 'before the gate came up', early: true },
    { name: 'after the gate came up, outside the gate', early: false },
  ])('counts a click on the splash the document drew $name', async ({ early }) => {
    const load: HeldCall = backend.hold('load');
    if (early) endSplashWait();
    render(<AppRoot />);
    await load.reached;
    if (!early) act(() => endSplashWait());
    await advanceTo(200);
    expect(shownScreen()).toBe('splash, loading');
    load.release();
    await advanceTo(201);
    expect(shownScreen()).toBe('layout');
  });

  it('shows the products, names, version and tagline on the splash', async () => {
    backend.hold('load');
    render(<AppRoot />);
    const text = splash().textContent ?? '';
    for (const part of [
      'Trevanholm',
      'Qelvora',
      'نظام إدارة مالية منزلية عربي مبسّط ومجاني بالكامل',
      loadingText,
      'الإصدار 1.2.0',
    ]) {
      expect(text).toContain(part);
    }
    expect(screen.getByAltText('شعار Trevanholm')).toBeTruthy();
    const appLogo = screen.getByAltText('شعار Qelvora');
    // A picture that cannot be loaded goes; the names stay.
    fireEvent.error(appLogo);
    expect(screen.queryByAltText('شعار Qelvora')).toBeNull();
    expect(splash().textContent).toContain('Qelvora');
    expect(splash().getAttribute('aria-live')).toBe('polite');
  });

  it('lays the font out of sight only once the splash has been drawn', async () => {
    backend.hold('load');
    render(<AppRoot />);
    const sample = () => splash().querySelector('.splash__warm-up');
    // Not in the splash's first frame, which it would hold up.
    expect(sample()).toBeNull();
    await advanceTo(50);
    expect(sample()?.getAttribute('aria-hidden')).toBe('true');
    const weights = [...sample()!.children].map((span) => (span as HTMLElement).style.fontWeight);
    expect(weights).toEqual(['400', '600', '700']);
  });

  it('loads once on mount and stays on the layout once shown', async () => {
    render(<AppRoot />);
    await advanceTo(3000);
    expect(shownScreen()).toBe('layout');
    await advanceTo(60_000);
    expect(shownScreen()).toBe('layout');
    expect(backend.loadCount).toBe(1);
  });

  it('shows a failed load with its reason, and each retry runs one new load', async () => {
    backend.failNext('load', 'database disk image is malformed');
    render(<AppRoot />);
    await advanceTo(3000);
    expect(shownScreen()).toBe('error');
    expect(
      screen
        .getByRole('alert')
        .contains(screen.getByText('تعذر تحميل البيانات: database disk image is malformed')),
    ).toBe(true);

    backend.failNext('load', new Error('locked'));
    fireEvent.click(screen.getByRole('button', { name: 'إعادة المحاولة' }));
    await advanceTo(3001);
    expect(screen.getByText('تعذر تحميل البيانات: locked')).toBeTruthy();
    expect(backend.loadCount).toBe(2);

    // While the retry loads, the splash is back with its loading line.
    const load = backend.hold('load');
    fireEvent.click(screen.getByRole('button', { name: 'إعادة المحاولة' }));
    await load.reached;
    await advanceTo(3002);
    expect(shownScreen()).toBe('splash, loading');
    load.release();
    await advanceTo(3003);
    expect(shownScreen()).toBe('layout');
    expect(backend.loadCount).toBe(3);
  });

  it.each<{ name: string; early: boolean }>([
    { name: 'started by the root', early: false },
    { name: 'started by the entry point and failed before the root mounted', early: true },
  ])('asks for the data once per start when the load fails: $name', async ({ early }) => {
    backend.failNext('load', 'LEGACY_MIGRATION_FAILED: bad number');
    if (early) {
      await expect(householdStore.getState().initialize()).rejects.toBe(
        'LEGACY_MIGRATION_FAILED: bad number',
      );
    }
    render(<AppRoot />);
    await advanceTo(60_000);
    expect(shownScreen()).toBe('error');
    expect(backend.loadCount).toBe(1);

    fireEvent.click(screen.getByRole('button', { name: 'إعادة المحاولة' }));
    await advanceTo(63_000);
    expect(shownScreen()).toBe('layout');
    expect(backend.loadCount).toBe(2);
  });

  it('shows the error screen even before the splash time is over', async () => {
    backend.failNext('load', 'no such table: snapshot');
    render(<AppRoot />);
    await advanceTo(10);
    expect(shownScreen()).toBe('error');
    expect(screen.getByText('تعذر تحميل البيانات: no such table: snapshot')).toBeTruthy();
  });
});
