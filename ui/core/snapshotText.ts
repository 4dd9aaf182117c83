// The JSON text of a snapshot, exactly as JSON.stringify writes it, sent as the pieces that make
// it from the text sent before: the stretches of that text that hold records the two snapshots
// share, and the text of the records an operation touched. The state container's working copy
// keeps every record an operation did not touch (the same, frozen objects), so a save after one
// operation writes only the records it touched. That matters: the engine writes frozen objects
// on a slow path, about twice as slow as the same data unfrozen.
//
// Between saves the writer keeps no text, only where each record's text stood in the text last
// sent: a copy of a household's text per save (tens of megabytes, in the engine's two-byte form
// as soon as one Arabic letter is in it) would be garbage after the next save, and the engine
// hands such garbage back only now and then. The whole text is made only when it has to be sent
// whole.

/**
 * A piece of a text made from the text written before: a literal text, or the stretch from
 * `[0]` up to `[1]` (UTF-16 positions) of the whole text last settled (see settle()).
 */
export type TextPiece = string | readonly [number, number];

/** A snapshot's text: the pieces that make it from the text last settled, or the text itself. */
export interface WrittenText {
  /** Null when nothing could be taken from the text last settled (none was, or none is shared). */
  pieces: TextPiece[] | null;
  /** The whole text, JSON.stringify(snapshot) exactly; made on each call. */
  text(): string;
}

/** A text the shell kept that holds a snapshot's text from `at` (a UTF-16 position) on. */
export interface SentText {
  text: string;
  at: number;
}

/** Where one array's text stood when last written. */
interface ArrayLayout {
  items: readonly unknown[];
  // Where the array's text stands in the snapshot's text.
  at: number;
  // Where it stands in the whole text last settled; -1 when it is not part of one.
  wholeAt: number;
  // starts[i] is the index of item i's first character in the array's text; starts[items.length]
  // is the text's length. Item i's text ends one character before starts[i + 1] (a comma or the
  // closing bracket).
  starts: Int32Array;
  // The items' texts, while no text made from them has been settled (a loaded household's
  // primed texts, and those of a write until it is settled); then let go.
  texts: readonly string[] | null;
}

/**
 * Writes snapshots (plain data: no toJSON methods, no getters) as JSON text, remembering where
 * the items of their top-level arrays stood, so that the next snapshot's arrays are sent by
 * naming the stretches of the items they share with the last one at their start and at their end.
 */
export class SnapshotWriter {
  private arrays = new Map<string, ArrayLayout>();
  // Bumped by every write and priming, so that a priming still under way knows it is outdated.
  private generation = 0;

  /** The snapshot's text and its pieces; remembers the arrays' layout for the next call. */
  write(snapshot: object): WrittenText {
    this.generation += 1;
    const next = new Map<string, ArrayLayout>();
    // The pieces, an array's made only once it is known that the text goes as pieces.
    const segments: (string | (() => TextPiece[]))[] = ['{'];
    // The parts of the whole text, while every array's item texts are at hand.
    let parts: (string | readonly string[])[] | null = ['{'];
    let length = 1;
    let named = false; // some array names a stretch of the text last settled
    let unnamed = false; // some array shares items with a text that was never settled
    for (const key of Object.keys(snapshot)) {
      const value: unknown = (snapshot as Record<string, unknown>)[key];
      if (Array.isArray(value)) {
        const lead = (length === 1 ? '' : ',') + JSON.stringify(key) + ':';
        segments.push(lead);
        parts?.push(lead);
        length += lead.length;
        const written = arrayLayout(value, this.arrays.get(key));
        written.layout.at = length;
        next.set(key, written.layout);
        named ||= written.share === 'named';
        unnamed ||= written.share === 'unnamed';
        segments.push(written.pieces);
        if (parts !== null) parts = written.layout.texts ? [...parts, written.layout.texts] : null;
        length += written.layout.starts[value.length];
      } else {
        const text = JSON.stringify(value);
        if (text === undefined) continue;
        const member = (length === 1 ? '' : ',') + JSON.stringify(key) + ':' + text;
        segments.push(member);
        parts?.push(member);
        length += member.length;
      }
    }
    segments.push('}');
    this.arrays = next;
    const madeOf = parts === null ? null : [...parts, '}'];
    return {
      pieces:
        named && !unnamed
          ? segments.flatMap((segment) => (typeof segment === 'string' ? [segment] : segment()))
          : null,
      text: () => (madeOf === null ? JSON.stringify(snapshot) : joinParts(madeOf)),
    };
  }

  /**
   * Remembers the text of `snapshot`'s array items for the next write, as write() would, without
   * holding up the caller: the items are written `itemsPerSlice` at a time, each slice in a task
   * of its own that `schedule` runs later (a loaded household is primed after the page has shown
   * it). A write, or another priming, before the last slice has run makes this one stop; that
   * write then writes everything itself. Resolves once done or stopped.
   *
   * With `sent`, a text the shell kept that holds the snapshot's text from `sent.at` on (a
   * load's answer), each item's text is compared with it instead of kept: when the whole
   * snapshot's text is found there, the next write names its stretches as if that text had been
   * settled; else (the host wrote a value otherwise than JSON.stringify would) the items' texts
   * are written again and kept, as without `sent`.
   */
  prime(
    snapshot: object,
    schedule: (work: () => void) => void = (work) => setTimeout(work, 0),
    itemsPerSlice = 2000,
    sent: SentText | null = null,
  ): Promise<void> {
    this.generation += 1;
    const generation = this.generation;
    return new Promise((resolve) => {
      const run = (against: SentText | null) => {
        const next = new Map<string, ArrayLayout>();
        const keys = Object.keys(snapshot);
        let k = 0;
        let length = 1; // the snapshot's text so far: its brace and the members before
        // False once the text so far differs from `against`.
        const found = (part: string, at: number) =>
          against === null || against.text.startsWith(part, against.at + at);
        let current: { key: string; layout: ArrayLayout; done: number } | null = null;
        const slice = (): void => {
          if (generation !== this.generation) return resolve();
          let budget = itemsPerSlice;
          while (budget > 0) {
            if (current === null) {
              if (k === keys.length) {
                if (!found('}', length)) return run(null);
                if (against !== null) {
                  for (const layout of next.values()) layout.wholeAt = against.at + layout.at;
                }
                this.arrays = next;
                return resolve();
              }
              const key = keys[k];
              k += 1;
              const value: unknown = (snapshot as Record<string, unknown>)[key];
              const lead = (length === 1 ? '' : ',') + JSON.stringify(key) + ':';
              if (!Array.isArray(value)) {
                const text = JSON.stringify(value);
                if (text === undefined) continue;
                if (!found(lead + text, length)) return run(null);
                length += lead.length + text.length;
                continue;
              }
              if (!found(lead + '[', length)) return run(null);
              length += lead.length;
              const starts = new Int32Array(value.length + 1);
              starts[0] = 1;
              const texts = against === null ? [] : null;
              current = {
                key,
                layout: { items: value, at: length, wholeAt: -1, starts, texts },
                done: 0,
              };
            }
            const { layout } = current;
            const { items, starts } = layout;
            const texts = layout.texts as string[] | null;
            const end = Math.min(items.length, current.done + budget);
            budget -= end - current.done;
            for (let i = current.done; i < end; i += 1) {
              const text = itemText(items[i]);
              const at = layout.at + starts[i];
              const separator = i + 1 < items.length ? ',' : ']';
              if (!found(text, at) || !found(separator, at + text.length)) return run(null);
              texts?.push(text);
              starts[i + 1] = starts[i] + text.length + 1;
            }
            current.done = end;
            if (end === items.length) {
              if (items.length === 0) {
                if (!found(']', layout.at + 1)) return run(null);
                starts[0] = 2;
              }
              next.set(current.key, layout);
              length += starts[items.length];
              current = null;
            }
          }
          schedule(slice);
        };
        if (!found('{', 0)) return run(null);
        schedule(slice);
      };
      run(sent);
    });
  }

  /**
   * Tells the writer that the text it wrote last stands in the text about to be sent from
   * `offset` on, so that the next write can name its stretches. The items' texts are let go.
   */
  settle(offset: number): void {
    for (const layout of this.arrays.values()) {
      layout.wholeAt = offset + layout.at;
      layout.texts = null;
    }
  }
}

function joinParts(parts: readonly (string | readonly string[])[]): string {
  let text = '';
  for (const part of parts) text += typeof part === 'string' ? part : '[' + part.join(',') + ']';
  return text;
}

function itemText(item: unknown): string {
  // As in an array written by JSON.stringify: what has no JSON form is null.
  return JSON.stringify(item) ?? 'null';
}

/**
 * The layout of `items`, taking from `last` the items they share at the start and at the end, and
 * its pieces (see TextPiece), made when asked for. `share`: whether the pieces name stretches of
 * the text last settled, or share items with a text that was never settled (and so cannot be
 * named), or share none.
 */
function arrayLayout(
  items: readonly unknown[],
  last: ArrayLayout | undefined,
): { layout: ArrayLayout; share: 'named' | 'unnamed' | 'none'; pieces: () => TextPiece[] } {
  const count = items.length;
  let prefix = 0;
  let suffix = 0;
  if (last && (last.wholeAt >= 0 || last.texts !== null)) {
    const old = last.items;
    const shared = Math.min(old.length, count);
    while (prefix < shared && items[prefix] === old[prefix]) prefix += 1;
    while (suffix < shared - prefix && items[count - 1 - suffix] === old[old.length - 1 - suffix]) {
      suffix += 1;
    }
  }
  const settled = last !== undefined && last.wholeAt >= 0;
  // The items' texts are kept only where every one of them is at hand without writing the
  // shared ones: the last layout's texts, or none shared.
  const oldTexts = last?.texts ?? null;
  const keepTexts = oldTexts !== null || prefix + suffix === 0;
  const texts: string[] | null = keepTexts ? [] : null;
  const starts = new Int32Array(count + 1);
  let head: readonly [number, number] | null = null;
  let tail: readonly [number, number] | null = null;
  let at = 1; // after the opening bracket
  if (last && prefix > 0) {
    head = [last.wholeAt + 1, last.wholeAt + last.starts[prefix] - 1];
    starts.set(last.starts.subarray(0, prefix));
    if (texts) texts.push(...oldTexts!.slice(0, prefix));
    at = last.starts[prefix];
  }
  const written: string[] = [];
  for (let i = prefix; i < count - suffix; i += 1) {
    const text = itemText(items[i]);
    written.push(text);
    texts?.push(text);
    starts[i] = at;
    at += text.length + 1;
  }
  if (last && suffix > 0) {
    const oldCount = last.items.length;
    const from = last.starts[oldCount - suffix];
    const end = last.starts[oldCount] - 1;
    tail = [last.wholeAt + from, last.wholeAt + end];
    const shift = at - from;
    for (let i = 0; i < suffix; i += 1) {
      starts[count - suffix + i] = last.starts[oldCount - suffix + i] + shift;
    }
    if (texts) texts.push(...oldTexts!.slice(oldCount - suffix));
    at = end + 1 + shift;
  }
  if (count === 0) at = 2;
  starts[count] = at;
  const pieces = (): TextPiece[] => {
    const stretches: TextPiece[] = [];
    if (head) stretches.push(head);
    if (written.length > 0) stretches.push(written.join(','));
    if (tail) stretches.push(tail);
    const out: TextPiece[] = ['['];
    for (let i = 0; i < stretches.length; i += 1) {
      if (i > 0) out.push(',');
      out.push(stretches[i]);
    }
    out.push(']');
    return out;
  };
  const share = prefix + suffix === 0 ? 'none' : settled ? 'named' : 'unnamed';
  return { layout: { items, at: 0, wholeAt: -1, starts, texts }, share, pieces };
}
