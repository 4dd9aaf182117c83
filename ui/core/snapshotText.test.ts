import { describe, expect, it, vi } from 'vitest';
import { SnapshotWriter, type TextPiece } from './snapshotText';

type Snapshot = Record<string, unknown>;
type Item = Record<string, unknown>;

const item = (id: string, extra: Item = {}): Item => Object.freeze({ id, amount: 1.5, ...extra });

function first(): Snapshot {
  return {
    familyProfile: { name: 'عائلة "الأمين"', isConfigured: true },
    transactions: ['a', 'b', 'c', 'd', 'e'].map((id) => item(`tx-${id}`)),
    wallets: [item('wal-syp', { balance: -0 }), item('wal-usd', { balance: NaN })],
    reminders: [],
    security: { pinCode: '', lastUnlockedTime: undefined },
  };
}

// Each step makes the next snapshot from the last, keeping the items it does not touch, as the
// state container's working copy does.
const steps: [string, (s: Snapshot) => void][] = [
  ['nothing changed', () => {}],
  ['added at the front', (s) => (s.transactions as Item[]).unshift(item('tx-new'))],
  ['added at the end', (s) => (s.transactions as Item[]).push(item('tx-last'))],
  ['deleted in the middle', (s) => (s.transactions as Item[]).splice(3, 1)],
  [
    'deleted first and last',
    (s) => {
      const t = s.transactions as Item[];
      t.shift();
      t.pop();
    },
  ],
  [
    'edited in the middle',
    (s) => {
      const t = s.transactions as Item[];
      t[1] = { ...t[1], amount: 2, note: 'سطر\nجديد\t"مقتبس"\\' };
    },
  ],
  [
    'two swapped',
    (s) => {
      const t = s.transactions as Item[];
      [t[0], t[2]] = [t[2], t[0]];
    },
  ],
  [
    'every item replaced',
    (s) => {
      s.transactions = (s.transactions as Item[]).map((t) => ({ ...t }));
    },
  ],
  ['emptied', (s) => (s.transactions = [])],
  ['filled again', (s) => (s.transactions = [item('tx-x'), item('tx-y')])],
  [
    'items without a JSON form',
    (s) => {
      (s.reminders as unknown[]).push(undefined, () => 1, Symbol('s'), null, [1, [2]]);
    },
  ],
  [
    'an odd text',
    (s) => (s.wallets as Item[]).push(item('wal-odd', { name: '\ud800 \u2028 \u0001' })),
  ],
  [
    'an extra array first',
    (s) => {
      const rest = { ...s };
      for (const key of Object.keys(s)) delete s[key];
      Object.assign(s, { note: [1, 'ا'] }, rest);
    },
  ],
  ['the extra array grown', (s) => (s.note as unknown[]).push(3)],
  ['the extra array removed', (s) => delete s.note],
  [
    'an object-valued member and a function member',
    (s) => {
      s.familyProfile = { ...(s.familyProfile as Item), notes: 'x' };
      s.helper = () => 0;
      s.flag = undefined;
    },
  ],
];

// As the host rebuilds a text from the pieces and the text it kept.
function rebuild(pieces: readonly TextPiece[], base: string): string {
  return pieces.map((p) => (typeof p === 'string' ? p : base.slice(p[0], p[1]))).join('');
}

describe('SnapshotWriter', () => {
  it('writes every snapshot of a run of edits exactly as JSON.stringify does', () => {
    const writer = new SnapshotWriter();
    let snapshot = first();
    expect(writer.write(snapshot).text()).toBe(JSON.stringify(snapshot));
    // The text last settled, wrapped as the store sends it, as the host keeps it.
    let settled: string | null = null;
    let patched = 0;
    for (const [index, [name, edit]] of steps.entries()) {
      const next: Snapshot = { ...snapshot };
      for (const [key, value] of Object.entries(next)) {
        if (Array.isArray(value)) next[key] = value.slice();
      }
      edit(next);
      const written = writer.write(next);
      const expected = JSON.stringify(next);
      expect(written.text(), name).toBe(expected);
      if (written.pieces !== null) {
        expect(settled, name).not.toBeNull();
        expect(rebuild(written.pieces, settled!), name).toBe(`{"data":${expected}}`.slice(8, -1));
        patched += 1;
      }
      // Every other step the text is settled, as the store does with each text it sends.
      if (index % 2 === 0) {
        writer.settle(8);
        settled = `{"data":${expected}}`;
      } else {
        settled = null;
      }
      snapshot = next;
    }
    expect(patched).toBeGreaterThan(3);
  });

  it('names only stretches of the text settled last, and writes the rest', () => {
    const writer = new SnapshotWriter();
    const snapshot = first();
    const text = writer.write(snapshot).text();
    writer.settle(0);
    const next = {
      ...snapshot,
      transactions: [item('tx-new'), ...(snapshot.transactions as Item[])],
    };
    const { pieces } = writer.write(next);
    expect(pieces).not.toBeNull();
    const named = pieces!.filter((p): p is readonly [number, number] => typeof p !== 'string');
    // The five transactions kept are one stretch; the new one is written out.
    const transactions = (snapshot.transactions as Item[]).map((t) => JSON.stringify(t)).join(',');
    expect(named.map(([from, to]) => text.slice(from, to))).toContain(transactions);
    expect(pieces!.filter((p) => typeof p === 'string').join('')).toContain(
      JSON.stringify(item('tx-new')),
    );
    expect(rebuild(pieces!, text)).toBe(JSON.stringify(next));
  });

  it('writes a snapshot that shares nothing with the last as JSON.stringify does', () => {
    const writer = new SnapshotWriter();
    writer.write(first());
    writer.settle(0);
    const other = first();
    other.transactions = [item('tx-z')];
    const written = writer.write(other);
    expect(written.text()).toBe(JSON.stringify(other));
    expect(written.pieces).toBeNull(); // every record is another object
    expect(writer.write({}).text()).toBe('{}');
    expect(writer.write({}).pieces).toBeNull();
  });

  // A scheduler the test runs by hand: each slice of a priming waits in the queue.
  function queue() {
    const tasks: (() => void)[] = [];
    return {
      schedule: (work: () => void) => tasks.push(work),
      runAll: () => {
        let ran = 0;
        while (tasks.length > 0) {
          tasks.shift()!();
          ran += 1;
        }
        return ran;
      },
    };
  }

  it('primed in slices, writes the next snapshots reusing the primed text', async () => {
    const writer = new SnapshotWriter();
    const snapshot = first();
    const tasks = queue();
    const primed = writer.prime(snapshot, tasks.schedule, 2);
    expect(tasks.runAll()).toBeGreaterThan(3);
    await primed;
    const next: Snapshot = { ...snapshot, transactions: (snapshot.transactions as Item[]).slice() };
    const added = item('tx-new');
    (next.transactions as Item[]).unshift(added);
    const expected = JSON.stringify(next);
    const stringify = vi.spyOn(JSON, 'stringify');
    try {
      const written = writer.write(next);
      // Nothing was sent yet for a patch to name: the text goes whole.
      expect(written.pieces).toBeNull();
      expect(written.text()).toBe(expected);
      const items = stringify.mock.calls.map(([value]) => value);
      // Of the transactions only the new one was written; the others' text came from the priming.
      expect(
        items.filter((value) => (snapshot.transactions as Item[]).includes(value as Item)),
      ).toEqual([]);
      expect(items).toContain(added);
    } finally {
      stringify.mockRestore();
    }
  });

  it('stops a priming when a write comes first, and writes everything itself', async () => {
    const writer = new SnapshotWriter();
    const snapshot = first();
    const tasks = queue();
    const primed = writer.prime(snapshot, tasks.schedule, 2);
    const other = first();
    other.transactions = [item('tx-z'), ...(snapshot.transactions as Item[]).slice(1)];
    expect(writer.write(other).text()).toBe(JSON.stringify(other));
    tasks.runAll();
    await primed;
    const after: Snapshot = { ...other, transactions: (other.transactions as Item[]).slice(2) };
    expect(writer.write(after).text()).toBe(JSON.stringify(after));
  });

  // A load's answer as the host writes it, and the same answer with a value written otherwise than
  // JSON.stringify would (which the priming must find, whatever part of the text it stands in).
  const answers: [string, (text: string) => string, boolean][] = [
    ['as JSON.stringify writes it', (text) => text, true],
    [
      'a number written otherwise',
      (text) => text.replace('"tx-d","amount":1.5', '"tx-d","amount":1.50'),
      false,
    ],
    [
      'a member written otherwise',
      (text) => text.replace('"isConfigured":true', '"isConfigured": true'),
      false,
    ],
    [
      'an empty array written otherwise',
      (text) => text.replace('"reminders":[]', '"reminders":[ ]'),
      false,
    ],
    [
      'the snapshot not closed where it ends',
      (text) => text.replace('},"revision"', ',"revision"'),
      false,
    ],
  ];

  it.each(answers)(
    'primed against a kept answer %s, writes the next snapshot from it where it can',
    async (_name, written, named) => {
      const writer = new SnapshotWriter();
      const snapshot = first();
      const answer = written(`{"data":${JSON.stringify(snapshot)},"revision":4}`);
      const tasks = queue();
      const primed = writer.prime(snapshot, tasks.schedule, 2, { text: answer, at: 8 });
      tasks.runAll();
      await primed;
      const added = item('tx-new');
      const next = { ...snapshot, transactions: [added, ...(snapshot.transactions as Item[])] };
      const stringify = vi.spyOn(JSON, 'stringify');
      try {
        const text = writer.write(next);
        expect(text.text()).toBe(JSON.stringify(next));
        expect(text.pieces !== null).toBe(named);
        if (named) expect(rebuild(text.pieces!, answer)).toBe(JSON.stringify(next));
        // Either way, of the transactions only the new one is written again.
        const values = stringify.mock.calls.map(([value]) => value);
        expect(values.filter((v) => (snapshot.transactions as Item[]).includes(v as Item))).toEqual(
          [],
        );
      } finally {
        stringify.mockRestore();
      }
    },
  );

  it('primes a snapshot without arrays, and with empty ones', async () => {
    for (const snapshot of [{ a: 1 }, { a: [], b: { c: [] } }, {}]) {
      const writer = new SnapshotWriter();
      const tasks = queue();
      const primed = writer.prime(snapshot, tasks.schedule);
      tasks.runAll();
      await primed;
      expect(writer.write(snapshot).text()).toBe(JSON.stringify(snapshot));
    }
  });
});
