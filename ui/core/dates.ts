// Calendar dates, date-times and the financial month. A calendar date names a local day, so it
// is read as local midnight; JavaScript's own reading of "YYYY-MM-DD" (UTC midnight) would
// show the previous day west of Greenwich.

/** Anything a record may hold where a date is expected. */
export type DateInput = string | Date | null | undefined;

const MS_PER_DAY = 86_400_000;

const isoDatePattern = /^(\d{4})-(\d{2})-(\d{2})$/;
const isoDateTimePattern = /^(\d{4}-\d{2}-\d{2})T(\d{2}):(\d{2})$/;

/** Month names used in texts, January first. */
export const monthNames: readonly string[] = Object.freeze([
  'كانون الثاني',
  'شباط',
  'آذار',
  'نيسان',
  'أيار',
  'حزيران',
  'تموز',
  'آب',
  'أيلول',
  'تشرين الأول',
  'تشرين الثاني',
  'كانون الأول',
]);

export function padTwoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

/** Days in a month (1 to 12) of the Gregorian calendar. */
export function daysInMonth(year: number, month: number): number {
  if (month === 2) {
    const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
    return leap ? 29 : 28;
  }
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** A real calendar day written YYYY-MM-DD, year 1000 to 9999. */
export function isValidIsoDate(text: string): boolean {
  const match = isoDatePattern.exec(text);
  if (!match) return false;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  return year >= 1000 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

/** A form's local date and time, YYYY-MM-DDTHH:MM, without seconds or zone. */
export function isValidIsoDateTime(text: string): boolean {
  const match = isoDateTimePattern.exec(text);
  if (!match) return false;
  const hour = Number(match[2]);
  const minute = Number(match[3]);
  return isValidIsoDate(match[1]) && hour <= 23 && minute <= 59;
}

/**
 * The moment a value stands for: a calendar date is local midnight of that day, a Date is
 * itself, any other text is read as a point in time (one without a zone as local time).
 */
export function toLocalDate(value: DateInput): Date | null {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  const match = isoDatePattern.exec(value);
  if (match) {
    if (!isValidIsoDate(value)) return null;
    return new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  }
  const parsed = new Date(value);
  return Number.isNaN(parsed.getTime()) ? null : parsed;
}

function localDayText(date: Date): string {
  const month = padTwoDigits(date.getMonth() + 1);
  return `${date.getFullYear()}-${month}-${padTwoDigits(date.getDate())}`;
}

function localTimeText(date: Date): string {
  return `${padTwoDigits(date.getHours())}:${padTwoDigits(date.getMinutes())}`;
}

/** The local calendar day as YYYY-MM-DD; empty when there is no date. */
export function formatIsoDate(value: DateInput = new Date()): string {
  const date = toLocalDate(value);
  return date ? localDayText(date) : '';
}

/** The local date and time as a form writes it, YYYY-MM-DDTHH:MM. */
export function formatIsoDateTimeMinutes(value: DateInput = new Date()): string {
  const date = toLocalDate(value);
  return date ? `${localDayText(date)}T${localTimeText(date)}` : '';
}

/** dd/mm/yyyy in local time. */
export function formatDateDmy(value: DateInput): string {
  const date = toLocalDate(value);
  if (!date) return '';
  const month = padTwoDigits(date.getMonth() + 1);
  return `${padTwoDigits(date.getDate())}/${month}/${date.getFullYear()}`;
}

/** dd/mm/yyyy HH:MM in local time. */
export function formatDateTimeDmy(value: DateInput): string {
  const date = toLocalDate(value);
  return date ? `${formatDateDmy(date)} ${localTimeText(date)}` : '';
}

/** The month's name and the year. */
export function formatMonthYear(value: DateInput = new Date()): string {
  const date = toLocalDate(value);
  return date ? `${monthNames[date.getMonth()]} ${date.getFullYear()}` : '';
}

/** The family's month start day as it counts: a whole number 1 to 28, anything else 1. */
export function effectiveMonthStartDay(monthStartDay: unknown): number {
  return typeof monthStartDay === 'number' &&
    Number.isInteger(monthStartDay) &&
    monthStartDay >= 1 &&
    monthStartDay <= 28
    ? monthStartDay
    : 1;
}

export interface FinancialMonthRange {
  /** Local midnight of the first day, inclusive. */
  start: Date;
  /** Local midnight of the same day one month later, exclusive. */
  end: Date;
}

/** The financial month that contains now. */
export function financialMonthRange(
  monthStartDay: unknown,
  now: Date = new Date(),
): FinancialMonthRange {
  const day = effectiveMonthStartDay(monthStartDay);
  let start = new Date(now.getFullYear(), now.getMonth(), day);
  // Day 1 to 28 exists in every month, so stepping back keeps the day.
  if (start.getTime() > now.getTime()) start = new Date(now.getFullYear(), now.getMonth() - 1, day);
  const end = new Date(start.getFullYear(), start.getMonth() + 1, day);
  return { start, end };
}

// The timestamps the operations write: UTC with milliseconds, "2026-09-10T08:24:04.137Z".
// Texts of this one form sort as their moments do, so most rows are placed by comparing texts,
// not by reading a date per row (reading one costs as much as a pattern test, far more than this).
function isUtcStamp(text: string): boolean {
  return text.length === 24 && text.charCodeAt(10) === 0x54 && text.charCodeAt(23) === 0x5a;
}

/**
 * A test of whether a date text lies at or after start and before end, for a walk over many
 * rows: a date that cannot be read lies in no range.
 */
export function dateRangeTest(start: Date, end: Date): (value: string) => boolean {
  const from = start.getTime();
  const to = end.getTime();
  const fromText = start.toISOString();
  const toText = end.toISOString();
  return (value) => {
    if (isUtcStamp(value) && (value < fromText || value >= toText)) return false;
    const time = toLocalDate(value)?.getTime();
    return time !== undefined && time >= from && time < to;
  };
}

/** `dateRangeTest` of the financial month that contains now. */
export function financialMonthTest(
  monthStartDay: unknown,
  now: Date = new Date(),
): (value: string) => boolean {
  const { start, end } = financialMonthRange(monthStartDay, now);
  return dateRangeTest(start, end);
}

export function isInFinancialMonth(
  value: DateInput,
  monthStartDay: unknown,
  now: Date = new Date(),
): boolean {
  const date = toLocalDate(value);
  if (!date) return false;
  const { start, end } = financialMonthRange(monthStartDay, now);
  return date.getTime() >= start.getTime() && date.getTime() < end.getTime();
}

/** Days of the financial month so far, the current one included; at least 1. */
export function daysElapsedInFinancialMonth(
  monthStartDay: unknown,
  now: Date = new Date(),
): number {
  const { start } = financialMonthRange(monthStartDay, now);
  return Math.max(1, Math.floor((now.getTime() - start.getTime()) / MS_PER_DAY) + 1);
}

/** The current moment as the operations write it: UTC with milliseconds. */
export function nowTimestamp(): string {
  return new Date().toISOString();
}
