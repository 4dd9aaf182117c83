// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapshot } from '../core/defaults';
import { householdStore } from '../core/householdStore';
import type { HouseholdSnapshot } from '../core/model';
import { hashPin } from '../core/pin';
import { installFakeShell, removeFakeShell } from '../core/testing/fakeShell';
import { memoryStore } from '../core/testing/memoryStore';
import { unreadablePinCodes } from '../core/testing/unreadablePins';
import { AppLayout } from './AppLayout';
import { LockScreen } from './LockScreen';
import { installLocalStorage, installWindowWidth } from './testing/pageStubs';
import { freshHouseholdStore } from './testing/swappableStore';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

const wrongLine = 'رمز PIN غير صحيح، حاول مجددًا';
// Few iterations keep the tests quick; the stored text records its own count.
const fastHash = (digits: string) => hashPin(digits, 1000);

async function lockedWith(pinCode: string, isPinEnabled = true) {
  const snapshot: HouseholdSnapshot = defaultSnapshot();
  snapshot.familyProfile = { ...snapshot.familyProfile, isConfigured: true };
  snapshot.security = { ...snapshot.security, isPinEnabled, pinCode };
  const backend = memoryStore({ data: snapshot, revision: 2 });
  freshHouseholdStore(backend);
  // The container replaces plain digits by their hash with a save right after the load; holding
  // that save keeps the moment in which older data still holds them.
  backend.hold('save');
  await householdStore.getState().initialize();
  expect(householdStore.getState().security.pinCode).toBe(pinCode);
}

function press(digits: string) {
  for (const digit of digits) fireEvent.click(screen.getByRole('button', { name: digit }));
}

function pressDelete() {
  fireEvent.click(screen.getByRole('button', { name: 'حذف' }));
}

function filledDots(): number {
  return document.querySelectorAll('.lock-screen__dot--filled').length;
}

function isLocked(): boolean {
  return householdStore.getState().isLocked;
}

function errorShown(): boolean {
  const alert = screen.queryByRole('alert');
  if (alert === null) return false;
  expect(alert.textContent).toBe(wrongLine);
  return true;
}

beforeEach(() => {
  vi.useFakeTimers();
  installLocalStorage({ qelvo_tour_seen: '1' });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('lock screen keypad', () => {
  it('shows the heading, the hint, four empty dots and the keypad in order', async () => {
    await lockedWith('1234');
    render(<LockScreen />);
    const card = screen.getByRole('dialog', { name: 'Qelvora مغلق' });
    expect(card.textContent).toContain('أدخل رمز PIN لفتح حماية البيانات المالية');
    expect(filledDots()).toBe(0);
    expect(document.querySelectorAll('.lock-screen__dot')).toHaveLength(4);
    const keys = Array.from(card.querySelectorAll('button')).map((key) => key.textContent);
    expect(keys).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'حذف']);
    expect(errorShown()).toBe(false);
    // A phone's keypad, 1 2 3 from the left, although the page runs right to left.
    expect(card.querySelector('.lock-screen__keypad')!.getAttribute('dir')).toBe('ltr');
  });

  // The desktop shell's engine never composites and so cannot draw the blur.
  it.each([
    { where: 'in a browser', shell: false, opaque: false },
    { where: 'in the desktop shell', shell: true, opaque: true },
  ])('$where the backdrop is opaque: $opaque', async ({ shell, opaque }) => {
    if (shell) installFakeShell();
    try {
      await lockedWith('1234');
      render(<LockScreen />);
      const backdrop = document.querySelector('.lock-screen')!;
      expect(backdrop.classList.contains('lock-screen--opaque')).toBe(opaque);
    } finally {
      removeFakeShell();
    }
  });

  it.each<{
    name: string;
    stored: () => string;
    keys: string;
    /** After each key: the filled dots and whether the error line shows. */
    steps: Array<[number, boolean]>;
    unlocked: boolean;
  }>([
    {
      name: 'plain 1234, typed 1234: unlocks at the fourth digit',
      stored: () => '1234',
      keys: '1234',
      steps: [
        [1, false],
        [2, false],
        [3, false],
        [0, false],
      ],
      unlocked: true,
    },
    {
      name: 'plain 1234, typed 5678: wrong at the fourth digit',
      stored: () => '1234',
      keys: '5678',
      steps: [
        [1, false],
        [2, false],
        [3, false],
        [4, true],
      ],
      unlocked: false,
    },
    {
      name: 'plain six digits, wrong: reported only at the sixth, dots full from the fourth',
      stored: () => '135790',
      keys: '135791',
      steps: [
        [1, false],
        [2, false],
        [3, false],
        [4, false],
        [4, false],
        [4, true],
      ],
      unlocked: false,
    },
    {
      name: 'plain six digits, right: unlocks at the sixth',
      stored: () => '135790',
      keys: '135790',
      steps: [
        [1, false],
        [2, false],
        [3, false],
        [4, false],
        [4, false],
        [0, false],
      ],
      unlocked: true,
    },
    {
      name: 'hash of five digits: the fifth digit unlocks',
      stored: () => fastHash('24680'),
      keys: '24680',
      steps: [
        [1, false],
        [2, false],
        [3, false],
        [4, false],
        [0, false],
      ],
      unlocked: true,
    },
    {
      name: 'hash of five digits, wrong: the error comes at the sixth digit',
      stored: () => fastHash('24680'),
      keys: '246811',
      steps: [
        [1, false],
        [2, false],
        [3, false],
        [4, false],
        [4, false],
        [4, true],
      ],
      unlocked: false,
    },
    {
      name: 'hash of four digits: a match at the fourth digit',
      stored: () => fastHash('0000'),
      keys: '0000',
      steps: [
        [1, false],
        [2, false],
        [3, false],
        [0, false],
      ],
      unlocked: true,
    },
    {
      name: 'hash of six digits: no unlock before the sixth',
      stored: () => fastHash('975310'),
      keys: '975310',
      steps: [
        [1, false],
        [2, false],
        [3, false],
        [4, false],
        [4, false],
        [0, false],
      ],
      unlocked: true,
    },
  ])('$name', async ({ stored, keys, steps, unlocked }) => {
    await lockedWith(stored());
    render(<LockScreen />);
    [...keys].forEach((key, index) => {
      press(key);
      if (!isLocked()) return;
      expect([filledDots(), errorShown()]).toEqual(steps[index]);
    });
    expect(isLocked()).toBe(!unlocked);
    expect(screen.queryByRole('dialog') === null).toBe(unlocked);
  });

  it('a wrong entry empties the dots 500 ms later; the error line stays until the next key', async () => {
    await lockedWith('1234');
    render(<LockScreen />);
    press('5678');
    await act(() => vi.advanceTimersByTimeAsync(499));
    expect([filledDots(), errorShown()]).toEqual([4, true]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect([filledDots(), errorShown()]).toEqual([0, true]);
    press('1');
    expect([filledDots(), errorShown()]).toEqual([1, false]);
    press('234');
    expect(isLocked()).toBe(false);
  });

  it('digits typed during the 500 ms are tested and emptied with the rest', async () => {
    await lockedWith('1234');
    render(<LockScreen />);
    press('5678');
    await act(() => vi.advanceTimersByTimeAsync(300));
    // Past the PIN's length every digit is a wrong entry of its own.
    press('1');
    expect([filledDots(), errorShown()]).toEqual([4, true]);
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(filledDots()).toBe(0);
    press('12');
    await act(() => vi.advanceTimersByTimeAsync(300));
    // The clearing of the second wrong entry empties what was typed since.
    expect(filledDots()).toBe(0);
    press('1234');
    expect(isLocked()).toBe(false);
  });

  it('a seventh key press does nothing', async () => {
    await lockedWith(fastHash('24680'));
    render(<LockScreen />);
    press('111111');
    expect(errorShown()).toBe(true);
    press('1');
    // Still six typed: three deletions leave three.
    pressDelete();
    pressDelete();
    pressDelete();
    expect(filledDots()).toBe(3);
  });

  it('"حذف" removes the last digit, and with none typed only clears the error line', async () => {
    await lockedWith('1234');
    render(<LockScreen />);
    pressDelete();
    expect([filledDots(), errorShown()]).toEqual([0, false]);
    press('19');
    pressDelete();
    expect(filledDots()).toBe(1);
    press('234');
    expect(isLocked()).toBe(false);

    await lockedWith('1234');
    cleanup();
    render(<LockScreen />);
    press('9999');
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect([filledDots(), errorShown()]).toEqual([0, true]);
    pressDelete();
    expect([filledDots(), errorShown()]).toEqual([0, false]);
  });

  it.each([
    { name: 'PIN enabled with an empty code', pinCode: '', enabled: true },
    { name: 'PIN disabled with a code', pinCode: '1234', enabled: false },
  ])('$name: no lock screen', async ({ pinCode, enabled }) => {
    await lockedWith(pinCode, enabled);
    render(<LockScreen />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each(unreadablePinCodes)(
    'a stored code nothing can match (%s) counts as no PIN, and the container says so',
    async (_, pinCode) => {
      await lockedWith(pinCode);
      render(<LockScreen />);
      expect(screen.queryByRole('dialog')).toBeNull();
      const { isLocked, isPinUnreadable, security } = householdStore.getState();
      expect({ isLocked, isPinUnreadable, security }).toEqual({
        isLocked: false,
        isPinUnreadable: true,
        security: { ...defaultSnapshot().security, isPinEnabled: true, pinCode },
      });
    },
  );
});

describe('lock screen over the layout', () => {
  /** An overlay mounted before the lock screen, as the settings dialog is. */
  function SettingsStandIn() {
    return (
      <div className="settings-stand-in">
        <button type="button">حفظ رمز PIN</button>
        <input aria-label="رمز PIN الجديد" />
      </div>
    );
  }

  /** Drawn above the lock screen, as the exit dialog is beside the layout. */
  function ExitStandIn() {
    return <button type="button">إلغاء والعودة للتطبيق</button>;
  }

  function renderLayout(width = 1280) {
    installWindowWidth(width);
    return render(
      <>
        <AppLayout overlays={[() => <SettingsStandIn />, () => <LockScreen />]} />
        <ExitStandIn />
      </>,
    );
  }

  function reachable(element: Element): boolean {
    return element.closest('[inert]') === null;
  }

  function focusables(): Element[] {
    return Array.from(document.querySelectorAll('button, input, a[href], select, textarea'));
  }

  it('makes the header, the sidebar and earlier overlays inert while it is shown', async () => {
    await lockedWith('1234');
    renderLayout();
    const card = screen.getByRole('dialog', { name: 'Qelvora مغلق' });
    const live = focusables().filter(reachable);
    const liveOutside = live.filter((element) => !card.contains(element));
    expect(liveOutside.map((element) => element.textContent)).toEqual(['إلغاء والعودة للتطبيق']);
    expect(reachable(screen.getByRole('button', { name: 'حفظ رمز PIN', hidden: true }))).toBe(
      false,
    );
    expect(document.querySelector('.sidebar')!.closest('[inert]')).not.toBeNull();
    expect(document.querySelector('.app-header')!.closest('[inert]')).not.toBeNull();

    press('1234');
    expect(document.querySelector('[inert]')).toBeNull();
  });

  it('also makes inert what appears beneath it later', async () => {
    await lockedWith('1234');
    // In the classic layout the banners sit right beside the overlays.
    renderLayout(600);
    await act(async () => {
      householdStore.setState({ actionError: 'تعذر شيء ما' });
    });
    const close = screen.getByRole('button', { name: 'إغلاق', hidden: true });
    expect(reachable(close)).toBe(false);
  });

  it('takes the focus to the keypad and keeps Tab inside the card', async () => {
    await lockedWith('1234');
    renderLayout();
    const first = screen.getByRole('button', { name: '1' });
    const last = screen.getByRole('button', { name: 'حذف' });
    expect(document.activeElement).toBe(first);

    last.focus();
    fireEvent.keyDown(last, { key: 'Tab' });
    expect(document.activeElement).toBe(first);
    fireEvent.keyDown(first, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(last);

    // Within the card Tab moves as usual; the browser does that itself.
    const five = screen.getByRole('button', { name: '5' });
    five.focus();
    expect(fireEvent.keyDown(five, { key: 'Tab' })).toBe(true);
  });

  it('reads no keys of the physical keyboard', async () => {
    await lockedWith('1234');
    renderLayout();
    const first = screen.getByRole('button', { name: '1' });
    for (const key of '1234') fireEvent.keyDown(first, { key });
    expect(filledDots()).toBe(0);
    expect(isLocked()).toBe(true);
  });
});
