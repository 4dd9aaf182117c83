// Inside the desktop shell the host owns the database: it validates every save and checks the
// revision itself, so this store only forwards and passes the host's texts on unchanged. Where
// the shell can, a save goes as the pieces that make its text from the text sent before: the
// stretches holding the records the two snapshots share (the container keeps untouched records
// as they were) and the text of the others; the host rebuilds the rest from the text it kept.
// The records' texts of a loaded snapshot are written in slices once the page shows the
// household and compared with the load's answer, which the shell keeps: the first save then goes
// as pieces of it too (or, should the host have written a value otherwise, whole, from the texts
// then kept).
// The whole route of a save, page to store, one line per hop: the README's layout section.
import type { HouseholdSnapshot } from './model';
import { afterDataShown, mark } from './pageTiming';
import { invokeCommandKeepingAnswer, invokeCommandWithText } from './shellBridge';
import { SnapshotWriter } from './snapshotText';
import type { RevisionedSnapshot, SnapshotStore } from './snapshotStore';

export class BackendSnapshotStore implements SnapshotStore {
  private readonly writer = new SnapshotWriter();

  async load(): Promise<RevisionedSnapshot> {
    const { answer: loaded, text } = await invokeCommandKeepingAnswer('load_snapshot');
    if (typeof loaded?.data === 'object' && loaded.data !== null) {
      // The first slice waits for the household to be on screen, the others each take a task.
      let first = true;
      const schedule = (work: () => void) => {
        if (first) afterDataShown(work);
        else setTimeout(work, 0);
        first = false;
      };
      // The answer's text, which the shell keeps, holds the data's from just after its lead.
      const lead = '{"data":';
      const sent = text?.startsWith(lead) ? { text, at: lead.length } : null;
      void this.writer
        .prime(loaded.data, schedule, undefined, sent)
        .then(() => mark('load-primed'));
    }
    return loaded;
  }

  save(data: HouseholdSnapshot, expectedRevision: number): Promise<number> {
    return invokeCommandWithText('save_snapshot', { data, expectedRevision }, () => {
      const lead = '{"data":';
      const tail = `,"expectedRevision":${JSON.stringify(expectedRevision)}}`;
      const written = this.writer.write(data);
      this.writer.settle(lead.length);
      return {
        text: () => `${lead}${written.text()}${tail}`,
        pieces: written.pieces && [lead, ...written.pieces, tail],
      };
    });
  }
}
