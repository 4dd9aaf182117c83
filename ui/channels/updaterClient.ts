// The page's side of the host's update client, loaded on first use. The host keeps the release it
// offered (its package address and signature) and answers a handle naming it; the package itself
// never reaches the page, only the download's events do.
import type { UpdateHandle } from '../core/hostCommands';
import { invokeCommand } from '../core/shellBridge';
import { listenForShellEvent } from '../shell/shellWindow';

export type { UpdateHandle } from '../core/hostCommands';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength?: number } }
  | { event: 'Finished'; data: Record<string, never> };

/** The event the host sends for each step of a download. */
export const downloadEventName = 'updater-download';

function isHandle(value: unknown): value is UpdateHandle {
  if (typeof value !== 'object' || value === null) return false;
  const handle = value as Partial<UpdateHandle>;
  return (
    typeof handle.rid === 'number' &&
    typeof handle.version === 'string' &&
    typeof handle.currentVersion === 'string'
  );
}

/** The newer release the service offers, or null when there is none. */
export async function check(): Promise<UpdateHandle | null> {
  const answer = await invokeCommand('shell:updater|check');
  if (answer === null || answer === undefined) return null;
  if (!isHandle(answer)) throw 'The update client answered something that is not an update';
  return answer;
}

/**
 * Downloads, verifies and installs the release, handing each download event to `onEvent` in
 * order. Settles once the new version is in place, or rejects with the host's text.
 */
export async function downloadAndInstall(
  handle: UpdateHandle,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const unlisten = await listenForShellEvent(downloadEventName, (payload) => {
    if (typeof payload !== 'object' || payload === null) return;
    const { rid, ...event } = payload as { rid?: unknown } & DownloadEvent;
    if (rid === handle.rid) onEvent(event as DownloadEvent);
  });
  try {
    await invokeCommand('shell:updater|download_and_install', { rid: handle.rid });
  } finally {
    await Promise.resolve(unlisten()).catch(() => undefined);
  }
}
