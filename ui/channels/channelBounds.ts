// How much of the maker's answers the program takes. The news and the product list are meant to be
// small documents; an answer of any size reaches the page all the same, and every item in it
// becomes a card. These bounds keep what is read, kept, cached and drawn small whatever the
// service sends, so that no answer can hold up the window.

/** The most the host's cache keeps of one channel, in UTF-8 bytes (its max_channel_cache_bytes). */
export const maxChannelCacheBytes = 2_097_152;

/**
 * An answer body is read up to this many bytes and given up beyond it. Below the cache's limit,
 * and the texts kept from it are cut short enough, that the record made from any accepted answer
 * can be cached.
 */
export const maxChannelAnswerBytes = 1_048_576;

/** The news items kept, the first ones in the maker's order. */
export const maxNewsItems = 40;

/** Longest texts kept, in UTF-16 code units; a longer text is cut and ends in an ellipsis. */
export const textLimits = Object.freeze({
  /** A news item's title and a product's names. */
  title: 200,
  /** A news item's body and a product's description: the item's link gives the rest. */
  body: 1500,
  /** A date as the maker writes it (an item's date, the edition's date). */
  date: 64,
  /** An id: cut without an ellipsis, it only tells items apart. */
  id: 128,
});

/** The lines of a news item's body kept (its line breaks are drawn). */
export const maxBodyLines = 24;

/** A link longer than this is dropped: a cut address would lead elsewhere. */
export const maxChannelLinkLength = 2048;

/** A product's emoji longer than this is left out (an emoji is a few code units). */
export const maxIconLength = 32;

const ellipsis = '…';

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/** The first `length` code units of `text`, one fewer when that would split a surrogate pair. */
function headOf(text: string, length: number): string {
  const end = length > 0 && isHighSurrogate(text.charCodeAt(length - 1)) ? length - 1 : length;
  return text.slice(0, end);
}

/**
 * `text` when it has at most `max` code units; else its head, without the blanks at its end,
 * followed by "…", at most `max` code units in all. A surrogate pair is never split.
 */
export function cutText(text: string, max: number): string {
  if (text.length <= max) return text;
  return headOf(text, max - ellipsis.length).trimEnd() + ellipsis;
}

/** `text` when it has at most `max` code units; else its first `max` (a pair never split). */
export function cutId(text: string, max: number = textLimits.id): string {
  return text.length <= max ? text : headOf(text, max);
}

/**
 * `text` when it has at most `max` lines (parted by line feeds); else its first `max` lines: as
 * they are when only blanks follow them, else without the blanks at their end and followed by "…".
 */
export function cutLines(text: string, max: number): string {
  let at = -1;
  for (let line = 0; line < max; line += 1) {
    at = text.indexOf('\n', at + 1);
    if (at === -1) return text;
  }
  const head = text.slice(0, at);
  return /\S/.test(text.slice(at)) ? head.trimEnd() + ellipsis : head;
}
