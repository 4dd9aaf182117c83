// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { householdStore } from '../core/householdStore';
import { memoryStore } from '../core/testing/memoryStore';
import { AppLayout, type LayoutControls, type OverlayList, type ViewTable } from './AppLayout';
import { navModeKey, readNavMode, writeNavMode } from './navMode';
import {
  installLocalStorage,
  installUserAgent,
  installWindowWidth,
  mediaListenerCount,
  resizeWindow,
} from './testing/pageStubs';
import { freshHouseholdStore } from './testing/swappableStore';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

const androidAgent =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile';

type Shown = 'sidebar' | 'classic' | 'mobile';

function shownLayout(): Shown {
  const sidebar = document.querySelector('.sidebar');
  const bottom = document.querySelector('.bottom-nav');
  const brand = screen.queryByTitle('حول التطبيق والشركة المبرمجة');
  if (sidebar && !bottom) {
    // Beside the sidebar the header leaves the brand to it.
    expect(sidebar.contains(brand)).toBe(true);
    return 'sidebar';
  }
  expect(sidebar).toBeNull();
  expect(brand).not.toBeNull();
  return bottom?.getAttribute('data-variant') as Shown;
}

beforeEach(() => {
  freshHouseholdStore(memoryStore());
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('layout choice', () => {
  it.each<{ width: number; stored?: string; storage?: 'failing'; android?: true; shown: Shown }>([
    { width: 860, shown: 'sidebar' },
    { width: 859, shown: 'classic' },
    { width: 1280, stored: 'tabs', shown: 'classic' },
    { width: 1280, stored: 'Tabs', shown: 'sidebar' },
    { width: 1280, stored: 'tabs ', shown: 'sidebar' },
    { width: 1280, stored: 'sidebar', shown: 'sidebar' },
    { width: 1280, storage: 'failing', shown: 'sidebar' },
    { width: 1280, android: true, shown: 'mobile' },
    { width: 600, stored: 'tabs', android: true, shown: 'mobile' },
  ])('width $width, stored $stored, storage $storage, android $android: $shown', (entry) => {
    installWindowWidth(entry.width);
    installLocalStorage(
      entry.stored === undefined ? {} : { [navModeKey]: entry.stored },
      entry.storage === 'failing',
    );
    if (entry.android) installUserAgent(androidAgent);
    render(<AppLayout />);
    expect(shownLayout()).toBe(entry.shown);
  });

  it('reads and writes only the device key, ignoring storage failures', () => {
    const storage = installLocalStorage();
    expect(readNavMode()).toBe('sidebar');
    writeNavMode('tabs');
    expect([...storage.entries]).toEqual([['qelvo_nav_mode', 'tabs']]);
    expect(readNavMode()).toBe('tabs');
    installLocalStorage({}, true);
    expect(() => writeNavMode('tabs')).not.toThrow();
    expect(readNavMode()).toBe('sidebar');
  });
});

describe('switching layouts', () => {
  // A view and an overlay with local state, to see what a switch keeps and what starts over.
  function Counter({ label }: { label: string }) {
    const [count, setCount] = useState(0);
    return (
      <button type="button" onClick={() => setCount(count + 1)}>
        {`${label} ${count}`}
      </button>
    );
  }
  const views: ViewTable = [
    ['dashboard', () => <Counter label="home" />],
    ['debts', () => <Counter label="debts" />],
  ];
  let controls: LayoutControls | null = null;
  const overlays: OverlayList = [
    (given) => {
      controls = given;
      return <Counter label="overlay" />;
    },
  ];

  beforeEach(() => {
    controls = null;
    installLocalStorage();
  });

  it('follows the window across 860 px, keeps the current view, and starts local state over', () => {
    installWindowWidth(1280);
    act(() => householdStore.getState().setCurrentView('debts'));
    const { unmount } = render(<AppLayout views={views} overlays={overlays} />);
    expect(shownLayout()).toBe('sidebar');
    fireEvent.click(screen.getByText('debts 0'));
    fireEvent.click(screen.getByText('overlay 0'));
    expect(screen.getByText('debts 1')).toBeTruthy();

    act(() => resizeWindow(859));
    expect(shownLayout()).toBe('classic');
    expect(householdStore.getState().currentView).toBe('debts');
    expect(householdStore.getState().viewTab).toBe('payable');
    expect(screen.getByText('debts 0')).toBeTruthy();
    expect(screen.getByText('overlay 0')).toBeTruthy();
    expect(screen.queryByText('home 0')).toBeNull();
    expect(
      screen.getByRole('button', { name: 'الديون والمستحقات' }).getAttribute('aria-current'),
    ).toBe('page');

    act(() => resizeWindow(860));
    expect(shownLayout()).toBe('sidebar');
    expect(
      screen.getByRole('button', { name: 'ديون على الأسرة' }).getAttribute('aria-current'),
    ).toBe('page');
    unmount();
    expect(mediaListenerCount()).toBe(0);
  });

  it('starts the channels once, however often it switches between its two forms', () => {
    installWindowWidth(1280);
    const initChannels = vi.fn();
    const channels = {
      getState: () => ({ newsUnread: false, initChannels, openNews() {}, openProducts() {} }),
      subscribe: () => () => undefined,
    };
    render(<AppLayout views={views} overlays={overlays} channels={channels} />);
    act(() => resizeWindow(859));
    act(() => resizeWindow(860));
    expect(initChannels).toHaveBeenCalledTimes(1);
  });

  it('changes the mode from the settings at once and stores it for the device', () => {
    installWindowWidth(1280);
    const storage = installLocalStorage();
    render(<AppLayout views={views} overlays={overlays} />);
    expect(controls).toMatchObject({ navMode: 'sidebar', canChooseNavMode: true });
    act(() => controls!.changeNavMode('tabs'));
    expect(shownLayout()).toBe('classic');
    expect(controls).toMatchObject({ navMode: 'tabs' });
    expect(storage.entries.get('qelvo_nav_mode')).toBe('tabs');
    act(() => controls!.changeNavMode('sidebar'));
    expect(shownLayout()).toBe('sidebar');
    expect(storage.entries.get('qelvo_nav_mode')).toBe('sidebar');
  });

  it('does not offer the mode on the phone', () => {
    installWindowWidth(1280);
    installUserAgent(androidAgent);
    render(<AppLayout views={views} overlays={overlays} />);
    expect(controls).toMatchObject({ canChooseNavMode: false });
  });

  it('mounts no view for an id outside the table', () => {
    installWindowWidth(1280);
    act(() => householdStore.getState().setCurrentView('reports'));
    render(<AppLayout views={views} overlays={[]} />);
    expect(document.querySelector('.app-layout__content')?.childElementCount).toBe(0);
  });
});

describe('banners', () => {
  beforeEach(() => {
    installWindowWidth(1280);
    installLocalStorage();
  });

  it('shows the saving status while saving', () => {
    render(<AppLayout />);
    expect(screen.queryByRole('status')).toBeNull();
    act(() => householdStore.setState({ isSaving: true }));
    expect(screen.getByRole('status').textContent).toBe('جار حفظ البيانات...');
    act(() => householdStore.setState({ isSaving: false }));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('shows the action error until it is closed', () => {
    render(<AppLayout />);
    expect(screen.queryByRole('alert')).toBeNull();
    const text = 'لم يتم حفظ التغييرات، بقيت البيانات السابقة دون تغيير. Database lock is poisoned';
    act(() => householdStore.setState({ actionError: text }));
    const alert = screen.getByRole('alert');
    expect(alert.querySelector('p')?.textContent).toBe(text);
    fireEvent.click(screen.getByRole('button', { name: 'إغلاق' }));
    expect(householdStore.getState().actionError).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
