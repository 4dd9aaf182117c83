// The JSON text of a snapshot, exactly as JSON.stringify writes it, made from the text of the
// snapshot written before wherever the two share records. The state container's working copy
// keeps every record an operation did not touch (the same, frozen objects), so a save after one
// operation writes only the records it touched and copies the rest of the text. That matters:
// the engine writes frozen objects on a slow path, about twice as slow as the same data unfrozen.
// Large texts are joined with `+`, which the engine keeps as a rope until the text is read: the
// household's text is then copied once, when the bridge sends it, not at every join.

/**
 * A piece of a text made from the text written before: a literal text, or the stretch from
 * `[0]` up to `[1]` (UTF-16 positions) of the whole text last settled (see settle()).
 */
export type TextPiece = string | readonly [number, number];

/** One array as last written: its items, its text, and where each item's text starts. */
interface ArrayText {
  items: readonly unknown[];
  text: string;
  // Where the text stands in the snapshot's text.
  at: number;
  // Where it stands in the whole text last settled; -1 when it is not part of one.
  wholeAt: number;
  // starts[i] is the index of item i's first character; starts[items.length] is text.length.
  // Item i's text ends one character before starts[i + 1] (a comma or the closing bracket).
  starts: Int32Array;
}

/**
 * Writes snapshots (plain data: no toJSON methods, no getters) as JSON text, remembering the
 * text of their top-level arrays, so that the next snapshot's arrays are written by reusing the
 * text of the items they share with the last one at their start and at their end.
 */
export class SnapshotWriter {
  private arrays = new Map<string, ArrayText>();
  // Bumped by every write and priming, so that a priming still under way knows it is outdated.
  private generation = 0;
  private pieces: TextPiece[] = [];

  /** JSON.stringify(snapshot), exactly; remembers the arrays for the next call. */
  write(snapshot: object): string {
    this.generation += 1;
    const next = new Map<string, ArrayText>();
    const pieces: TextPiece[] = ['{'];
    let members = '';
    for (const key of Object.keys(snapshot)) {
      const value: unknown = (snapshot as Record<string, unknown>)[key];
      const lead = (members === '' ? '' : ',') + JSON.stringify(key) + ':';
      let text: string | undefined;
      if (Array.isArray(value)) {
        pieces.push(lead);
        const written = arrayText(value, this.arrays.get(key), pieces);
        written.at = 1 + members.length + lead.length;
        next.set(key, written);
        text = written.text;
      } else {
        text = JSON.stringify(value);
        if (text !== undefined) pieces.push(lead, text);
      }
      if (text !== undefined) members = members + lead + text;
    }
    pieces.push('}');
    this.arrays = next;
    this.pieces = pieces;
    return '{' + members + '}';
  }

  /**
   * The text of the last write as pieces of the whole text settled before it, or null when
   * none of it could be taken from there (nothing was settled yet, or nothing is shared).
   */
  lastWritePieces(): TextPiece[] | null {
    return this.pieces.some((piece) => typeof piece !== 'string') ? this.pieces : null;
  }

  /**
   * Remembers the text of `snapshot`'s arrays for the next write, as write() would, without
   * holding up the caller: the items are written `itemsPerSlice` at a time, each slice in a task
   * of its own that `schedule` runs later (a loaded household is primed after the page has shown
   * it). A write, or another priming, before the last slice has run makes this one stop; that
   * write then writes everything itself. Resolves once done or stopped.
   */
  prime(
    snapshot: object,
    schedule: (work: () => void) => void = (work) => setTimeout(work, 0),
    itemsPerSlice = 2000,
  ): Promise<void> {
    this.generation += 1;
    const generation = this.generation;
    const next = new Map<string, ArrayText>();
    const pending = Object.entries(snapshot).filter((entry): entry is [string, unknown[]] =>
      Array.isArray(entry[1]),
    );
    return new Promise((resolve) => {
      let current: { key: string; items: unknown[]; texts: string[] } | null = null;
      const slice = () => {
        if (generation !== this.generation) return resolve();
        let budget = itemsPerSlice;
        while (budget > 0) {
          if (current === null) {
            const entry = pending.shift();
            if (entry === undefined) {
              this.arrays = next;
              return resolve();
            }
            current = { key: entry[0], items: entry[1], texts: [] };
          }
          const { items, texts } = current;
          const end = Math.min(items.length, texts.length + budget);
          budget -= end - texts.length;
          for (let i = texts.length; i < end; i += 1) texts.push(itemText(items[i]));
          if (texts.length === items.length) {
            next.set(current.key, textOfItems(items, texts));
            current = null;
          }
        }
        schedule(slice);
      };
      schedule(slice);
    });
  }

  /**
   * Tells the writer that the text it wrote last stands in `whole` from `offset` on (the caller
   * wrapped it and is about to send `whole`). `whole` is made flat here, once, and the arrays'
   * texts become slices of it, so the next write copies nothing of them.
   */
  settle(whole: string, offset: number): void {
    whole.charCodeAt(0); // the engine joins the pieces of a built-up text when it is first read
    for (const written of this.arrays.values()) {
      const from = offset + written.at;
      written.text = whole.slice(from, from + written.text.length);
      written.wholeAt = from;
    }
  }
}

/** An array's text from the texts of its items, and where each starts. */
function textOfItems(items: readonly unknown[], texts: readonly string[]): ArrayText {
  const starts = new Int32Array(items.length + 1);
  let at = 1;
  for (let i = 0; i < texts.length; i += 1) {
    starts[i] = at;
    at += texts[i].length + 1;
  }
  starts[items.length] = items.length === 0 ? 2 : at;
  return { items, text: '[' + texts.join(',') + ']', at: 0, wholeAt: -1, starts };
}

function itemText(item: unknown): string {
  // As in an array written by JSON.stringify: what has no JSON form is null.
  return JSON.stringify(item) ?? 'null';
}

/**
 * The text of `items`, reusing the text of `last` for the items they share at the start and at
 * the end; its pieces go onto `out` (see TextPiece).
 */
function arrayText(
  items: readonly unknown[],
  last: ArrayText | undefined,
  out: TextPiece[],
): ArrayText {
  const count = items.length;
  let prefix = 0;
  let suffix = 0;
  if (last) {
    const old = last.items;
    const shared = Math.min(old.length, count);
    while (prefix < shared && items[prefix] === old[prefix]) prefix += 1;
    while (suffix < shared - prefix && items[count - 1 - suffix] === old[old.length - 1 - suffix]) {
      suffix += 1;
    }
  }
  const starts = new Int32Array(count + 1);
  // The three stretches: items shared at the start, new items, items shared at the end. Each is
  // a text and, for the shared ones of a settled text, where it stands in that.
  const stretches: { text: string; from: number }[] = [];
  const settled = last !== undefined && last.wholeAt >= 0;
  let at = 1; // after the opening bracket
  if (last && prefix > 0) {
    stretches.push({
      text: last.text.slice(1, last.starts[prefix] - 1),
      from: settled ? last.wholeAt + 1 : -1,
    });
    starts.set(last.starts.subarray(0, prefix));
    at = last.starts[prefix];
  }
  const written: string[] = [];
  for (let i = prefix; i < count - suffix; i += 1) {
    const text = itemText(items[i]);
    written.push(text);
    starts[i] = at;
    at += text.length + 1;
  }
  if (written.length > 0) stretches.push({ text: written.join(','), from: -1 });
  if (last && suffix > 0) {
    const from = last.starts[last.items.length - suffix];
    stretches.push({
      text: last.text.slice(from, last.text.length - 1),
      from: settled ? last.wholeAt + from : -1,
    });
    const shift = at - from;
    for (let i = 0; i < suffix; i += 1) {
      starts[count - suffix + i] = last.starts[last.items.length - suffix + i] + shift;
    }
    at = last.text.length + shift;
  }
  if (count === 0) at = 2;
  starts[count] = at;
  let text = '[';
  out.push('[');
  for (let i = 0; i < stretches.length; i += 1) {
    const { text: stretch, from } = stretches[i];
    if (i > 0) out.push(',');
    out.push(from >= 0 ? [from, from + stretch.length] : stretch);
    text += (i === 0 ? '' : ',') + stretch;
  }
  out.push(']');
  return { items, text: text + ']', at: 0, wholeAt: -1, starts };
}
