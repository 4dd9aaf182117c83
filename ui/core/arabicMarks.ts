// The program's web engine (WebKitGTK) misplaces a word whose last glyph is an Arabic vowel mark:
// the letters of the word are drawn shifted by the mark's own vertical offset (up for fathatan,
// down for kasratan). A tanween is the common case. Texts are shown in a form that avoids it:
// - fathatan on a final alef goes on the letter before the alef ("شهرياً" → "شهريًا"), the other
//   standard spelling, drawn identically by engines that have no such fault;
// - any other word-final tanween (kasratan, dammatan, fathatan on a taa marbuta or a hamza) is
//   left out, as in ordinary unvocalised writing ("جارٍ" → "جار"): every letter stays.
// An invisible character after the mark does not help: the engine then gives the mark an advance
// of its own and the word grows a gap.

/** U+064B fathatan, U+064C dammatan, U+064D kasratan. */
const tanween = '[\\u064B-\\u064D]';

// An alef carrying a fathatan, after a letter that may carry marks of its own ("جدّاً").
const fathatanOnAlef = /(?<=\p{L}\p{M}*)\u0627\u064B/gu;
// A tanween that ends its word: at most other marks follow it, then no letter.
const finalTanween = new RegExp(`${tanween}(?=\\p{M}*(?![\\p{L}\\p{M}]))`, 'gu');
const anyTanween = new RegExp(tanween, 'u');

/** The form of `text` that the engine draws with every letter in place (see above). */
export function withMarksInPlace(text: string): string {
  if (!anyTanween.test(text)) return text;
  return text.replace(fathatanOnAlef, '\u064B\u0627').replace(finalTanween, '');
}

/** Whether `text` has a word-final tanween that the engine would draw displaced. */
export function hasDisplacedMark(text: string): boolean {
  return withMarksInPlace(text) !== text;
}
