// How this device lays out navigation: the sidebar, or the header with the bottom bar. The choice
// belongs to the device and never enters the household data or its backups.
import { pageGlobal } from '../core/shellBridge';

export type NavMode = 'sidebar' | 'tabs';

export const navModeKey = 'qelvo_nav_mode';

function deviceStorage(): Pick<Storage, 'getItem' | 'setItem'> | null {
  const storage = pageGlobal('localStorage') as Storage | null | undefined;
  return storage ?? null;
}

/** Only the exact text "tabs" chooses tabs; anything else, or a storage failure, the sidebar. */
export function readNavMode(): NavMode {
  try {
    return deviceStorage()?.getItem(navModeKey) === 'tabs' ? 'tabs' : 'sidebar';
  } catch {
    return 'sidebar';
  }
}

/** Stores the choice; a storage failure is ignored (the next start then shows the sidebar). */
export function writeNavMode(mode: NavMode): void {
  try {
    deviceStorage()?.setItem(navModeKey, mode);
  } catch {
    // The layout keeps the chosen mode for this page all the same.
  }
}
