// The update part of the channels' store: the check (automatic at start, at most every 360
// minutes across runs, or asked for in the about dialog), the offer and its dismissal, and the
// install with its phase, progress and error. The install's state lives here, not in the dialog,
// so that a dialog mounted anew (a switch of the layout) shows the running install and cannot
// start a second one.
import { writeAutomaticBackup } from '../core/backupFile';
import { errorText } from '../core/errorText';
import { householdStore } from '../core/householdStore';
import type { HouseholdSnapshot } from '../core/model';
import { productInfo } from '../core/productInfo';
import { invokeCommand, isAndroid, isDesktopShell } from '../core/shellBridge';
import { queueChannelJob, readChannelCache, writeChannelCache } from './channelCache';
import { channelFetchTimeoutMs, channelMaxAgeMs, fetchChannelJson, isStale } from './channelFetch';
import { isAllowedChannelLink } from './channelLinks';
import {
  checkDesktopUpdate,
  downloadAndInstallUpdate,
  type UpdateCheckResult,
  type UpdateInfo,
} from './desktopUpdate';
import {
  androidApkUrl,
  isNewerVersion,
  versionPattern,
  type DownloadProgress,
} from './updateRelease';
import type { UpdateHandle } from './updaterClient';

export type { UpdateInfo } from './desktopUpdate';

export type ManualUpdateState =
  { kind: 'idle' | 'checking' | 'available' | 'up-to-date' } | { kind: 'failed'; reason: string };

export type UpdateCheckOutcome = 'failed' | 'skipped' | 'available' | 'up-to-date';

/** The update dialog's phases: the offer, the download, the installer's start, a failure. */
export type InstallPhase = 'info' | 'downloading' | 'installing' | 'error';

export interface UpdateState {
  updateAvailable: UpdateInfo | null;
  /** The host client's handle of the offered release; null on the phone. */
  updateRaw: UpdateHandle | null;
  updateOpen: boolean;
  dismissedVersion: string;
  manualUpdateState: ManualUpdateState;
  installPhase: InstallPhase;
  installProgress: DownloadProgress;
  installError: string;

  /** Never throws. The automatic check (manual false) is silent and skips a recent check. */
  checkForUpdates(manual: boolean): Promise<UpdateCheckOutcome>;
  openUpdate(): void;
  /** Closes the dialog, except while an install runs. */
  closeUpdate(): void;
  /** Remembers the offered version as dismissed (across runs) and closes the dialog. */
  dismissUpdate(): void;
  /** Flushes the household's writes, backs them up, downloads and installs, then restarts. */
  installUpdate(): Promise<void>;
}

export const browserCheckFailure = 'فحص التحديث متاح في التطبيق (ويندوز/أندرويد)، وليس في المتصفح.';
export const unexpectedCheckFailure = 'تعذر إتمام فحص التحديث.';
export const androidUnreachable = 'تعذر الوصول إلى قناة تحديث أندرويد. تحقق من اتصال الإنترنت.';
export const androidInvalid = 'قناة تحديث أندرويد لا تحمل رقم إصدار صالح.';
export const unknownInstallFailure = 'خطأ غير معروف';
/** Console lines of the steps before an install; neither stops it. */
export const flushFailureLog = 'Flushing pending writes before update failed';
export const backupFailureLog = 'Automatic pre-update backup failed';

type UpdaterCache = Record<string, unknown>;

/** The cached object of the update channel; the empty object when missing or unreadable. */
export async function readUpdaterCache(): Promise<UpdaterCache> {
  const cached = await readChannelCache('updater');
  return typeof cached === 'object' && cached !== null && !Array.isArray(cached)
    ? (cached as UpdaterCache)
    : {};
}

/** Merges `patch` into the cache as it is when this write's turn comes; others' keys stay. */
export function writeUpdaterCache(patch: UpdaterCache): Promise<void> {
  return queueChannelJob('updater', async () => {
    await writeChannelCache('updater', { ...(await readUpdaterCache()), ...patch });
  });
}

export interface AndroidRelease {
  version: string;
  notes: string;
  date: string;
  downloadUrl: string;
}

export type AndroidReleaseResult =
  { kind: 'invalid' } | { kind: 'current' } | { kind: 'available'; release: AndroidRelease };

/** Reads the phone edition's release manifest against the running version. */
export function parseAndroidRelease(value: unknown, current: string): AndroidReleaseResult {
  if (typeof value !== 'object' || value === null || Array.isArray(value))
    return { kind: 'invalid' };
  const manifest = value as Record<string, unknown>;
  const version = typeof manifest.version === 'string' ? manifest.version.trim() : '';
  if (!versionPattern.test(version)) return { kind: 'invalid' };
  if (!isNewerVersion(version, current)) return { kind: 'current' };
  return {
    kind: 'available',
    release: {
      version,
      notes: typeof manifest.notes === 'string' ? manifest.notes : '',
      date: typeof manifest.pub_date === 'string' ? manifest.pub_date : '',
      downloadUrl: isAllowedChannelLink(manifest.downloadUrl)
        ? manifest.downloadUrl
        : androidApkUrl(version),
    },
  };
}

export async function checkAndroidUpdate(current: string): Promise<UpdateCheckResult> {
  const manifest = await fetchChannelJson(
    productInfo.channels.androidUpdater,
    channelFetchTimeoutMs,
  );
  if (manifest === null) return { kind: 'failed', reason: androidUnreachable };
  const result = parseAndroidRelease(manifest, current);
  if (result.kind === 'invalid') return { kind: 'failed', reason: androidInvalid };
  if (result.kind === 'current') return { kind: 'up-to-date' };
  const { version, notes, date, downloadUrl } = result.release;
  return { kind: 'available', info: { version, current, notes, date, downloadUrl }, raw: null };
}

function installFailureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return errorText(failure);
  return unknownInstallFailure;
}

type SetState<T> = (partial: Partial<T>) => void;
type GetState<T> = () => T;

export const initialUpdateState = {
  updateAvailable: null,
  updateRaw: null,
  updateOpen: false,
  dismissedVersion: '',
  manualUpdateState: { kind: 'idle' },
  installPhase: 'info',
  installProgress: { downloaded: 0, total: null },
  installError: '',
} satisfies Partial<UpdateState>;

/** The update fields and actions, for the channels' store to include. */
export function createUpdateSlice<T extends UpdateState>(
  set: SetState<T>,
  get: GetState<T>,
): UpdateState {
  const setUpdate = set as SetState<UpdateState>;
  const installRunning = () => {
    const phase = get().installPhase;
    return phase === 'downloading' || phase === 'installing';
  };

  return {
    ...initialUpdateState,

    async checkForUpdates(manual) {
      if (!isDesktopShell()) {
        if (manual)
          setUpdate({ manualUpdateState: { kind: 'failed', reason: browserCheckFailure } });
        return 'failed';
      }
      try {
        const cache = await readUpdaterCache();
        const dismissed = typeof cache.dismissedVersion === 'string' ? cache.dismissedVersion : '';
        const lastCheck = typeof cache.lastCheck === 'string' ? cache.lastCheck : null;
        if (!manual && lastCheck !== null && !isStale(lastCheck, channelMaxAgeMs)) return 'skipped';
        if (manual) setUpdate({ manualUpdateState: { kind: 'checking' } });

        const result = isAndroid()
          ? await checkAndroidUpdate(productInfo.version)
          : await checkDesktopUpdate();
        if (result.kind === 'available') {
          await writeUpdaterCache({ lastCheck: new Date().toISOString() });
          const keepClosed = !manual && result.info.version === dismissed;
          setUpdate({
            updateAvailable: result.info,
            updateRaw: result.raw,
            dismissedVersion: dismissed,
            manualUpdateState: { kind: 'available' },
            ...(keepClosed ? {} : { updateOpen: true }),
          });
          return 'available';
        }
        if (result.kind === 'up-to-date') {
          await writeUpdaterCache({ lastCheck: new Date().toISOString() });
          if (manual) setUpdate({ manualUpdateState: { kind: 'up-to-date' } });
          return 'up-to-date';
        }
        // A failed check leaves lastCheck alone: the next start checks again.
        if (manual) setUpdate({ manualUpdateState: { kind: 'failed', reason: result.reason } });
        return 'failed';
      } catch {
        if (manual)
          setUpdate({ manualUpdateState: { kind: 'failed', reason: unexpectedCheckFailure } });
        return 'failed';
      }
    },

    openUpdate() {
      setUpdate({ updateOpen: true });
    },

    closeUpdate() {
      if (installRunning()) return;
      setUpdate({ updateOpen: false });
    },

    dismissUpdate() {
      if (installRunning()) return;
      const version = get().updateAvailable?.version ?? '';
      setUpdate({ dismissedVersion: version, updateOpen: false });
      void writeUpdaterCache({ dismissedVersion: version });
    },

    async installUpdate() {
      const raw = get().updateRaw;
      if (installRunning() || raw === null) return;
      setUpdate({
        installPhase: 'downloading',
        installProgress: { downloaded: 0, total: null },
        installError: '',
      });
      const household = householdStore.getState();
      try {
        await household.waitForPendingWrites();
      } catch (failure) {
        console.error(flushFailureLog, failure);
      }
      if (householdStore.getState().isInitialized) {
        // The committed snapshot is frozen; the backup only reads it.
        const snapshot = householdStore.getState().getBackupData() as HouseholdSnapshot;
        await writeAutomaticBackup(snapshot, backupFailureLog);
      }
      try {
        await downloadAndInstallUpdate(raw, (progress) => setUpdate({ installProgress: progress }));
        setUpdate({ installPhase: 'installing' });
        await invokeCommand('restart_app');
      } catch (failure) {
        setUpdate({ installPhase: 'error', installError: installFailureText(failure) });
      }
    },
  };
}

/** The banner shows while a release is known, not dismissed, and its dialog is closed. */
export function isUpdateBannerShown(state: UpdateState): boolean {
  return (
    state.updateAvailable !== null &&
    state.updateAvailable.version !== state.dismissedVersion &&
    !state.updateOpen
  );
}
