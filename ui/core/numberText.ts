// Numbers as the family types them into number fields: the field's text, read once.

/** A decimal number; 0 when the text is empty or cannot be read. */
export function decimalOrZero(text: string): number {
  const value = Number(text.trim() === '' ? Number.NaN : text);
  return Number.isFinite(value) ? value : 0;
}

/**
 * A count read as a whole number: the digits before any point, the fallback when that gives 0 or
 * nothing. A negative number stays as typed.
 */
export function wholeNumberOr(text: string, fallback: number): number {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) || value === 0 ? fallback : value;
}
