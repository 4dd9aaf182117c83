// Inside the desktop shell the host owns the database: it validates every save and checks the
// revision itself, so this store only forwards and passes the host's texts on unchanged.
import type { HouseholdSnapshot } from './model';
import { invokeCommand } from './shellBridge';
import type { RevisionedSnapshot, SnapshotStore } from './snapshotStore';

export class BackendSnapshotStore implements SnapshotStore {
  load(): Promise<RevisionedSnapshot> {
    return invokeCommand<RevisionedSnapshot>('load_snapshot');
  }

  save(data: HouseholdSnapshot, expectedRevision: number): Promise<number> {
    return invokeCommand<number>('save_snapshot', { data, expectedRevision });
  }
}
