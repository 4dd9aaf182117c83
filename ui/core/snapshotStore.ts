// The one object through which the state container loads and saves the household snapshot. The
// desktop shell's store forwards to the host; the browser's keeps the snapshot in IndexedDB. Both
// answer the same shapes and apply the same revision rule, so the container cannot tell them apart.
import type { HouseholdSnapshot } from './model';

/** A stored snapshot with its revision: data null and revision 0 before the first save. */
export interface RevisionedSnapshot {
  data: HouseholdSnapshot | null;
  revision: number;
}

export interface SnapshotStore {
  /** The stored snapshot as a fresh copy that the caller owns: it may keep and freeze it. */
  load(): Promise<RevisionedSnapshot>;
  /**
   * Stores the whole snapshot when the stored revision is still the expected one and answers the
   * new revision (expected + 1). Rejects with an error object (browser) or the host's plain text
   * (desktop shell).
   */
  save(data: HouseholdSnapshot, expectedRevision: number): Promise<number>;
}
