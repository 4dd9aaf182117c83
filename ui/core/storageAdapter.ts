// The page has one snapshot store for its whole life: the host's inside the desktop shell, the
// browser's object database anywhere else.
// The whole start-up, host then page, one line per hop: the README's layout section.
import { BackendSnapshotStore } from './backendStore';
import { BrowserSnapshotStore } from './browserStore';
import { isDesktopShell } from './shellBridge';
import type { SnapshotStore } from './snapshotStore';

let pageStore: SnapshotStore | null = null;

export function chooseStorageAdapter(): SnapshotStore {
  pageStore ??= isDesktopShell() ? new BackendSnapshotStore() : new BrowserSnapshotStore();
  return pageStore;
}
