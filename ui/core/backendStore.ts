// Inside the desktop shell the host owns the database: it validates every save and checks the
// revision itself, so this store only forwards and passes the host's texts on unchanged. It
// writes each save's text itself, reusing the text of the records the last snapshot it loaded or
// saved shares with this one (the container keeps untouched records as they were), and sends
// only the pieces that changed since its last save where the shell can (the host rebuilds the
// rest from the text it kept). The text of
// a loaded snapshot is written in slices once the page shows the household.
import type { HouseholdSnapshot } from './model';
import { afterDataShown, mark } from './pageTiming';
import { invokeCommand, invokeCommandWithText } from './shellBridge';
import { SnapshotWriter } from './snapshotText';
import type { RevisionedSnapshot, SnapshotStore } from './snapshotStore';

export class BackendSnapshotStore implements SnapshotStore {
  private readonly writer = new SnapshotWriter();

  async load(): Promise<RevisionedSnapshot> {
    const loaded = await invokeCommand<RevisionedSnapshot>('load_snapshot');
    if (typeof loaded?.data === 'object' && loaded.data !== null) {
      // The first slice waits for the household to be on screen, the others each take a task.
      let first = true;
      const schedule = (work: () => void) => {
        if (first) afterDataShown(work);
        else setTimeout(work, 0);
        first = false;
      };
      void this.writer.prime(loaded.data, schedule).then(() => mark('load-primed'));
    }
    return loaded;
  }

  save(data: HouseholdSnapshot, expectedRevision: number): Promise<number> {
    return invokeCommandWithText<number>('save_snapshot', { data, expectedRevision }, () => {
      const lead = '{"data":';
      const tail = `,"expectedRevision":${JSON.stringify(expectedRevision)}}`;
      const text = `${lead}${this.writer.write(data)}${tail}`;
      const shared = this.writer.lastWritePieces();
      this.writer.settle(text, lead.length);
      return { text, pieces: shared && [lead, ...shared, tail] };
    });
  }
}
