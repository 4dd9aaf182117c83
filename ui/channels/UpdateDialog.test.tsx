// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { productInfo } from '../core/productInfo';
import { removeFakeShell } from '../core/testing/fakeShell';
import { AppLayout } from '../shell/AppLayout';
import { freshHouseholdStore } from '../shell/testing/swappableStore';
import { installLocalStorage, installWindowWidth, resizeWindow } from '../shell/testing/pageStubs';
import { installWindowShell, type WindowShell } from '../shell/testing/windowShell';
import { memoryStore } from '../core/testing/memoryStore';
import { channelsStore } from './channelsStore';
import { UpdateBanner } from './UpdateBanner';
import { initialUpdateState, type UpdateState } from './updateChannel';
import { UpdateDialog, updatePageUrl } from './UpdateDialog';
import { downloadEventName } from './updaterClient';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

const offer = {
  updateAvailable: { version: '1.3.0', current: '1.2.0', notes: 'سطر أول\nسطر ثان', date: '' },
  updateRaw: { rid: 1, version: '1.3.0', currentVersion: '1.2.0', rawJson: {} },
  updateOpen: true,
} satisfies Partial<UpdateState>;

let shell: WindowShell;

function show(state: Partial<UpdateState> & { isPortable?: boolean }) {
  channelsStore.setState({ ...initialUpdateState, isPortable: false, ...offer, ...state });
}

const dialog = () => screen.queryByRole('dialog', { name: 'تحديث التطبيق' });
const button = (name: string) => screen.queryByRole('button', { name });
const figures = () => document.querySelector('.update-dialog__figures')?.textContent;

async function settle() {
  await act(async () => {
    for (let i = 0; i < 30; i += 1) await Promise.resolve();
  });
}

beforeEach(() => {
  freshHouseholdStore(memoryStore());
  shell = installWindowShell({
    open_external: () => null,
    save_auto_backup: () => '/data/Backups/auto.json',
    restart_app: () => new Promise(() => undefined),
  });
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  channelsStore.setState({ ...initialUpdateState });
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('UpdateDialog', () => {
  it('offers the install with the notes, the versions and the data note', () => {
    show({});
    render(<UpdateDialog />);
    expect(dialog()).not.toBeNull();
    expect(
      screen.getByRole('heading', { name: `تحديث ${productInfo.productNameAr}` }),
    ).toBeTruthy();
    expect(dialog()!.textContent).toContain('يتوفر إصدار جديد: 1.3.0');
    expect(dialog()!.textContent).toContain('الإصدار المثبت حاليًا: 1.2.0');
    expect(screen.getByText('جديد هذا الإصدار:')).toBeTruthy();
    expect(screen.getByText(/سطر أول/).textContent).toBe('سطر أول\nسطر ثان');
    expect(screen.getByText(/التحديث لا يمسّ بياناتك/).textContent).toBe(
      '✓ التحديث لا يمسّ بياناتك ولا إعداداتك — يُستبدل ملفات البرنامج فقط، ومجلد بياناتك يبقى كما هو. وتؤخذ نسخة احتياطية تلقائية قبل بدء التثبيت.',
    );
    expect(button('تنزيل وتثبيت')).not.toBeNull();
    expect(button('فتح صفحة التنزيل')).toBeNull();
    expect(button('إغلاق نافذة التحديث')).not.toBeNull();
  });

  it('shows the installed version from the product record when the client gave none', () => {
    show({ updateAvailable: { ...offer.updateAvailable, current: '', notes: '' } });
    render(<UpdateDialog />);
    expect(dialog()!.textContent).toContain(`الإصدار المثبت حاليًا: ${productInfo.version}`);
    expect(screen.queryByText('جديد هذا الإصدار:')).toBeNull();
  });

  it('in a portable copy offers only the download page', async () => {
    show({ isPortable: true });
    render(<UpdateDialog />);
    expect(button('تنزيل وتثبيت')).toBeNull();
    expect(screen.getByText(/النسخة المحمولة لا تُحدَّث ذاتيًا/)).toBeTruthy();
    fireEvent.click(button('فتح صفحة التنزيل')!);
    await settle();
    expect(shell.calls).toEqual([{ name: 'open_external', args: { url: updatePageUrl } }]);
    expect(updatePageUrl).toBe(`${productInfo.company.website}qelvora-windows/`);
  });

  it.each([
    ['installing', false],
    ['portable', true],
  ])('"لاحقًا" on the %s path dismisses the version and closes, once', async (_, isPortable) => {
    shell.handle('load_channel_cache', () => null);
    shell.handle('save_channel_cache', () => null);
    show({ isPortable });
    render(<UpdateDialog />);
    const changes: Array<[boolean, string]> = [];
    const stop = channelsStore.subscribe((state) =>
      changes.push([state.updateOpen, state.dismissedVersion]),
    );
    fireEvent.click(button('لاحقًا')!);
    await settle();
    stop();
    expect(changes).toEqual([[false, '1.3.0']]);
    expect(dialog()).toBeNull();
    expect(shell.calls.at(-1)).toEqual({
      name: 'save_channel_cache',
      args: { name: 'updater', json: '{"dismissedVersion":"1.3.0"}' },
    });
  });

  it.each([
    [{ downloaded: 1_048_576, total: 2_097_152 }, '٥٠% (1.0 م.ب / 2.0 م.ب)', '50%'],
    [{ downloaded: 1536, total: null }, '2 ك.ب', '0%'],
    [{ downloaded: 0, total: 0 }, '(0 بايت / 0 بايت)', '0%'],
  ])(
    'while downloading %o reads %s with the bar at %s and cannot be closed',
    (progress, text, width) => {
      show({ installPhase: 'downloading', installProgress: progress });
      render(<UpdateDialog />);
      expect(screen.getByText('جار تنزيل التحديث...')).toBeTruthy();
      expect(figures()).toBe(text);
      const bar = screen.getByRole('progressbar', { name: 'جار تنزيل التحديث...' });
      expect((bar.firstElementChild as HTMLElement).style.width).toBe(width);
      expect(screen.getByText(/اترك النافذة مفتوحة/)).toBeTruthy();
      expect(button('إغلاق نافذة التحديث')).toBeNull();
      fireEvent.keyDown(dialog()!, { key: 'Escape' });
      expect(channelsStore.getState().updateOpen).toBe(true);
    },
  );

  it('shows the error with a retry and a close that does not dismiss', () => {
    show({
      installPhase: 'error',
      installError: "The package's signature does not match its content",
    });
    render(<UpdateDialog />);
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe(
      "تعذر تنزيل التحديث أو تثبيته:The package's signature does not match its contentتحقق من اتصال الإنترنت ثم أعد المحاولة — بياناتك لم تتأثر بشيء.",
    );
    fireEvent.click(button('إغلاق')!);
    expect(channelsStore.getState()).toMatchObject({ updateOpen: false, dismissedVersion: '' });
    // Reopened, it is still in the error phase.
    act(() => channelsStore.getState().openUpdate());
    expect(screen.getByRole('alert')).toBeTruthy();
    expect(button('إعادة المحاولة')).not.toBeNull();
  });

  it('a layout switch during an install shows it running and starts no second one', async () => {
    installWindowWidth(1280);
    installLocalStorage();
    let answer!: () => void;
    shell.handle('shell:updater|download_and_install', () => {
      shell.dispatch(downloadEventName, {
        rid: 1,
        event: 'Started',
        data: { contentLength: 4096 },
      });
      return new Promise((resolve) => (answer = () => resolve(null)));
    });
    show({});
    render(<AppLayout overlays={[() => <UpdateDialog />]} />);
    expect(document.querySelector('.sidebar')).not.toBeNull();
    fireEvent.click(button('تنزيل وتثبيت')!);
    await settle();
    const mounted = dialog();

    act(() => resizeWindow(859));
    expect(document.querySelector('.sidebar')).toBeNull();
    expect(dialog()).not.toBeNull();
    expect(dialog()).not.toBe(mounted);
    expect(figures()).toBe('٠% (0 بايت / 4 ك.ب)');
    expect(button('تنزيل وتثبيت')).toBeNull();
    expect(button('إغلاق نافذة التحديث')).toBeNull();
    await act(async () => channelsStore.getState().installUpdate());
    expect(
      shell.calls.filter((call) => call.name === 'shell:updater|download_and_install'),
    ).toHaveLength(1);
    answer();
    await settle();
    expect(screen.getByRole('status').textContent).toBe(
      'اكتمل التنزيل — يبدأ التثبيت الآن ويُعاد تشغيل التطبيق...',
    );
  });
});

describe('UpdateBanner', () => {
  it('tells of the release while its dialog is closed and it is not dismissed', () => {
    show({ updateOpen: false });
    render(<UpdateBanner />);
    expect(screen.getByRole('status').textContent).toBe(
      `يتوفر إصدار جديد من ${productInfo.headerNameAr}: 1.3.0`,
    );
    const close = button('إخفاء إشعار التحديث')!;
    expect(close.title).toBe('إخفاء هذا الإشعار حتى إصدار أحدث');
    fireEvent.click(button('التفاصيل')!);
    expect(channelsStore.getState().updateOpen).toBe(true);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('stays hidden for a dismissed version and without an offer', () => {
    show({ updateOpen: false, dismissedVersion: '1.3.0' });
    const { container } = render(<UpdateBanner />);
    expect(container.textContent).toBe('');
    act(() => channelsStore.setState({ updateAvailable: null, dismissedVersion: '' }));
    expect(container.textContent).toBe('');
  });
});
