// The desktop program's update check and install, through the host's update client. The client's
// page-side wrapper is loaded on first use, so a run that never updates never loads it.
import { errorText } from '../core/errorText';
import { isDesktopShell } from '../core/shellBridge';
import type { DownloadProgress } from './updateRelease';
import type { UpdateHandle } from './updaterClient';

export interface UpdateInfo {
  version: string;
  current: string;
  notes: string;
  date: string;
  /** Phone edition only. */
  downloadUrl?: string;
}

export type UpdateCheckResult =
  | { kind: 'available'; info: UpdateInfo; raw: UpdateHandle | null }
  | { kind: 'up-to-date' }
  | { kind: 'failed'; reason: string };

const loadClient = () => import('./updaterClient');

export async function checkDesktopUpdate(): Promise<UpdateCheckResult> {
  if (!isDesktopShell()) {
    return { kind: 'failed', reason: 'بيئة التطوير في المتصفح لا تدعم فحص التحديث' };
  }
  try {
    const handle = await (await loadClient()).check();
    if (handle === null) return { kind: 'up-to-date' };
    return {
      kind: 'available',
      info: {
        version: handle.version,
        current: handle.currentVersion,
        notes: handle.body ?? '',
        date: handle.date ?? '',
      },
      raw: handle,
    };
  } catch (failure) {
    return { kind: 'failed', reason: errorText(failure) };
  }
}

/**
 * Downloads and installs the release, turning the client's events into progress reports:
 * Started gives the total (when known), each Progress adds its piece, Finished reports the total
 * as downloaded when it is known and not 0.
 */
export async function downloadAndInstallUpdate(
  raw: UpdateHandle,
  onProgress: (progress: DownloadProgress) => void,
): Promise<void> {
  let downloaded = 0;
  let total: number | null = null;
  await (
    await loadClient()
  ).downloadAndInstall(raw, (event) => {
    if (event.event === 'Started') {
      const length = event.data?.contentLength;
      total = typeof length === 'number' ? length : null;
      onProgress({ downloaded: 0, total });
    } else if (event.event === 'Progress') {
      const chunk = event.data?.chunkLength;
      downloaded += typeof chunk === 'number' ? chunk : 0;
      onProgress({ downloaded, total });
    } else if (event.event === 'Finished') {
      if (total !== null && total !== 0) onProgress({ downloaded: total, total });
    }
  });
}
