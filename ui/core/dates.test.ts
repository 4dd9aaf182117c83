import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  dateRangeTest,
  daysElapsedInFinancialMonth,
  financialMonthRange,
  financialMonthTest,
  formatDateDmy,
  formatDateTimeDmy,
  formatIsoDate,
  formatIsoDateTimeMinutes,
  formatMonthYear,
  isInFinancialMonth,
  isValidIsoDate,
  isValidIsoDateTime,
  monthNames,
  nowTimestamp,
  padTwoDigits,
  toLocalDate,
} from './dates';

// Expected local forms computed by the platform's own date formatting, independent of ours.
function localParts(instant: Date): Record<string, string> {
  const parts = new Intl.DateTimeFormat('en-GB', {
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
  }).formatToParts(instant);
  return Object.fromEntries(parts.map((p) => [p.type, p.value]));
}

afterEach(() => {
  vi.useRealTimers();
});

describe('date validity', () => {
  it.each([
    ['2024-02-29', true],
    ['2000-02-29', true],
    ['1000-01-01', true],
    ['9999-12-31', true],
    ['2026-04-30', true],
    ['2025-02-29', false],
    ['1900-02-29', false],
    ['2026-04-31', false],
    ['2026-13-01', false],
    ['2026-00-10', false],
    ['2026-1-01', false],
    ['0999-12-31', false],
    ['2026-02-00', false],
    ['2026-08-01T00:00', false],
    [' 2026-08-01', false],
    ['٢٠٢٦-٠٨-٠١', false],
    ['', false],
  ])('isValidIsoDate(%j) is %s', (text, expected) => {
    expect(isValidIsoDate(text)).toBe(expected);
  });

  it.each([
    ['2026-08-01T23:59', true],
    ['2026-08-01T00:00', true],
    ['2024-02-29T12:30', true],
    ['2026-08-01T24:00', false],
    ['2026-08-01T12:60', false],
    ['2026-08-01T12:00:00', false],
    ['2026-08-01T12:00Z', false],
    ['2025-02-29T12:00', false],
    ['2026-08-01 12:00', false],
    ['2026-08-01', false],
  ])('isValidIsoDateTime(%j) is %s', (text, expected) => {
    expect(isValidIsoDateTime(text)).toBe(expected);
  });

  it('pads to at least two digits', () => {
    expect([padTwoDigits(0), padTwoDigits(7), padTwoDigits(12), padTwoDigits(123)]).toEqual([
      '00',
      '07',
      '12',
      '123',
    ]);
  });
});

describe('toLocalDate', () => {
  it('reads a calendar date as local midnight of that day', () => {
    const date = toLocalDate('2026-08-01');
    expect(date?.getTime()).toBe(new Date(2026, 7, 1).getTime());
    expect([date?.getFullYear(), date?.getMonth(), date?.getDate(), date?.getHours()]).toEqual([
      2026, 7, 1, 0,
    ]);
  });

  it('reads a date-time without a zone as local time and one with a zone as that instant', () => {
    expect(toLocalDate('2026-08-01T12:00:00')?.getTime()).toBe(new Date(2026, 7, 1, 12).getTime());
    expect(toLocalDate('2026-08-01T09:30')?.getTime()).toBe(new Date(2026, 7, 1, 9, 30).getTime());
    expect(toLocalDate('2026-08-01T09:30:00.000Z')?.getTime()).toBe(Date.UTC(2026, 7, 1, 9, 30));
    expect(toLocalDate('2026-08-01T09:30:00+03:00')?.getTime()).toBe(Date.UTC(2026, 7, 1, 6, 30));
  });

  it('gives a date value back as itself', () => {
    const date = new Date(2026, 0, 5, 8);
    expect(toLocalDate(date)).toBe(date);
  });

  it.each([
    ['absent', undefined],
    ['null', null],
    ['a calendar date that does not exist', '2026-02-30'],
    ['text that is no date', 'غدًا'],
    ['an empty text', ''],
    ['an invalid date value', new Date(Number.NaN)],
  ])('gives none for %s', (_label, value) => {
    expect(toLocalDate(value)).toBeNull();
  });
});

describe('date display', () => {
  it('shows a calendar date as the same day in every time zone', () => {
    expect(formatDateDmy('2026-08-01')).toBe('01/08/2026');
    expect(formatIsoDate('2026-08-01')).toBe('2026-08-01');
    expect(formatDateTimeDmy('2026-08-01')).toBe('01/08/2026 00:00');
    expect(formatIsoDateTimeMinutes('2026-08-01')).toBe('2026-08-01T00:00');
    expect(formatMonthYear('2026-08-01')).toBe('آب 2026');
  });

  it.each(['2026-08-01T23:30:00.000Z', '2026-12-31T22:05:00.000Z', '2027-01-01T03:59:00.000Z'])(
    'shows the UTC timestamp %s at its local day and time',
    (timestamp) => {
      const p = localParts(new Date(timestamp));
      expect(formatDateDmy(timestamp)).toBe(`${p.day}/${p.month}/${p.year}`);
      expect(formatDateTimeDmy(timestamp)).toBe(
        `${p.day}/${p.month}/${p.year} ${p.hour}:${p.minute}`,
      );
      expect(formatIsoDate(timestamp)).toBe(`${p.year}-${p.month}-${p.day}`);
      expect(formatIsoDateTimeMinutes(timestamp)).toBe(
        `${p.year}-${p.month}-${p.day}T${p.hour}:${p.minute}`,
      );
    },
  );

  it('pads day, month, hour and minute but not the year', () => {
    const date = new Date(2026, 0, 5, 7, 3);
    expect(formatDateDmy(date)).toBe('05/01/2026');
    expect(formatDateTimeDmy(date)).toBe('05/01/2026 07:03');
    expect(formatIsoDateTimeMinutes(date)).toBe('2026-01-05T07:03');
  });

  it('gives an empty text when there is no date', () => {
    for (const value of [null, 'x', '2026-02-30']) {
      expect(formatIsoDate(value)).toBe('');
      expect(formatIsoDateTimeMinutes(value)).toBe('');
      expect(formatDateDmy(value)).toBe('');
      expect(formatDateTimeDmy(value)).toBe('');
      expect(formatMonthYear(value)).toBe('');
    }
    expect(formatDateDmy(undefined)).toBe('');
    expect(formatDateTimeDmy(undefined)).toBe('');
  });

  it('uses now when the value is left out, where a default exists', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 2, 9, 14, 45));
    expect(formatIsoDate()).toBe('2026-03-09');
    expect(formatIsoDateTimeMinutes()).toBe('2026-03-09T14:45');
    expect(formatMonthYear()).toBe('آذار 2026');
  });

  it.each([
    [0, 'كانون الثاني'],
    [1, 'شباط'],
    [2, 'آذار'],
    [3, 'نيسان'],
    [4, 'أيار'],
    [5, 'حزيران'],
    [6, 'تموز'],
    [7, 'آب'],
    [8, 'أيلول'],
    [9, 'تشرين الأول'],
    [10, 'تشرين الثاني'],
    [11, 'كانون الأول'],
  ])('names month %i of 2027 from its first to its last minute as %s', (month, name) => {
    expect(formatMonthYear(new Date(2027, month, 1, 0, 0))).toBe(`${name} 2027`);
    expect(formatMonthYear(new Date(2027, month + 1, 0, 23, 59))).toBe(`${name} 2027`);
    // A calendar date is its own day in every time zone.
    expect(formatMonthYear(`2027-${padTwoDigits(month + 1)}-01`)).toBe(`${name} 2027`);
  });

  it('keeps the month names frozen', () => {
    expect(Object.isFrozen(monthNames)).toBe(true);
  });

  it('writes the current moment in UTC with milliseconds', () => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.UTC(2026, 7, 1, 9, 30, 0, 5));
    expect(nowTimestamp()).toBe('2026-08-01T09:30:00.005Z');
  });
});

describe('financial month', () => {
  const local = (y: number, m: number, d: number, h = 0) => new Date(y, m - 1, d, h);

  it.each([
    [
      'day 25 before the start day',
      25,
      local(2026, 8, 10, 12),
      local(2026, 7, 25),
      local(2026, 8, 25),
    ],
    ['day 25 exactly at its start', 25, local(2026, 8, 25), local(2026, 8, 25), local(2026, 9, 25)],
    [
      'day 25 a moment before its start',
      25,
      new Date(local(2026, 8, 25).getTime() - 1),
      local(2026, 7, 25),
      local(2026, 8, 25),
    ],
    [
      'day 25 across the year end',
      25,
      local(2027, 1, 5, 12),
      local(2026, 12, 25),
      local(2027, 1, 25),
    ],
    ['day 28 in December', 28, local(2026, 12, 30, 12), local(2026, 12, 28), local(2027, 1, 28)],
    ['day 1', 1, local(2026, 2, 28, 23), local(2026, 2, 1), local(2026, 3, 1)],
  ])('%s', (_label, startDay, now, start, end) => {
    expect(financialMonthRange(startDay, now)).toEqual({ start, end });
  });

  it.each([31, 0, 2.5, '5', null, undefined, Number.NaN, -3])(
    'counts a month start day of %j as the 1st',
    (startDay) => {
      expect(financialMonthRange(startDay, local(2026, 8, 10, 12))).toEqual({
        start: local(2026, 8, 1),
        end: local(2026, 9, 1),
      });
    },
  );

  it('holds a moment from the start, inclusive, to the end, exclusive', () => {
    const now = local(2026, 8, 10, 12);
    expect(isInFinancialMonth('2026-07-25', 25, now)).toBe(true);
    expect(isInFinancialMonth('2026-07-24', 25, now)).toBe(false);
    expect(isInFinancialMonth('2026-08-24T23:59:00', 25, now)).toBe(true);
    expect(isInFinancialMonth('2026-08-25', 25, now)).toBe(false);
    expect(isInFinancialMonth('not a date', 25, now)).toBe(false);
    expect(isInFinancialMonth(undefined, 25, now)).toBe(false);
  });

  it('tests many rows against one month as isInFinancialMonth does, timestamps by their text', () => {
    const now = local(2026, 8, 10, 12);
    const inMonth = financialMonthTest(25, now);
    const start = local(2026, 7, 25).getTime();
    const values = [
      new Date(start).toISOString(),
      new Date(start - 1).toISOString(),
      new Date(local(2026, 8, 25).getTime() - 1).toISOString(),
      local(2026, 8, 25).toISOString(),
      '2026-07-25',
      '2026-08-25',
      '2026-08-24T23:59:00',
      '2026-08-01T12:00:00+05:00',
      'not a date',
      '2026-08-01T12:00:00.000X',
    ];
    expect(values.map(inMonth)).toEqual(values.map((value) => isInFinancialMonth(value, 25, now)));
    expect(values.map(inMonth)).toEqual([
      true,
      false,
      true,
      false,
      true,
      false,
      true,
      true,
      false,
      false,
    ]);
  });

  it('tests an arbitrary range with its end excluded', () => {
    const inYear = dateRangeTest(local(2026, 1, 1), local(2027, 1, 1));
    expect(['2026-01-01', '2026-12-31T23:59:00', '2027-01-01', ''].map(inYear)).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });

  it('counts the days elapsed, the current one included', () => {
    expect(daysElapsedInFinancialMonth(25, local(2026, 8, 25))).toBe(1);
    expect(daysElapsedInFinancialMonth(25, local(2026, 8, 25, 23))).toBe(1);
    expect(daysElapsedInFinancialMonth(25, local(2026, 8, 26, 12))).toBe(2);
    expect(daysElapsedInFinancialMonth(25, local(2026, 8, 10, 12))).toBe(17);
    expect(daysElapsedInFinancialMonth(1, local(2026, 8, 31, 12))).toBe(31);
  });

  it('defaults now to the current time', () => {
    vi.useFakeTimers();
    vi.setSystemTime(local(2026, 8, 10, 12));
    expect(financialMonthRange(25).start).toEqual(local(2026, 7, 25));
    expect(isInFinancialMonth('2026-08-01', 25)).toBe(true);
    expect(daysElapsedInFinancialMonth(25)).toBe(17);
  });
});
