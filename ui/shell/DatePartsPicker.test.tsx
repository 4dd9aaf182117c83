// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DatePartsPicker, dayChoices, yearChoices } from './DatePartsPicker';

afterEach(cleanup);

/** A picker whose parent keeps what it emits, as the dialogs do. */
function Held({
  initial,
  withTime = false,
  seen,
}: {
  initial: string;
  withTime?: boolean;
  seen: (v: string) => void;
}) {
  const [value, setValue] = useState(initial);
  return (
    <DatePartsPicker
      label="التاريخ"
      withTime={withTime}
      value={value}
      onChange={(next) => {
        seen(next);
        setValue(next);
      }}
    />
  );
}

const list = (part: string) =>
  screen.getByRole('combobox', { name: `التاريخ — ${part}` }) as HTMLSelectElement;
const choose = (part: string, value: string) => fireEvent.change(list(part), { target: { value } });
const optionValues = (part: string) => Array.from(list(part).options).map((o) => o.value);

describe('DatePartsPicker', () => {
  it('reads the parts of its value and emits a full date-time only when valid', () => {
    const seen = vi.fn();
    render(<Held initial="2026-08-01T09:05" withTime seen={seen} />);
    expect(['اليوم', 'الشهر', 'السنة', 'الساعة (24)', 'الدقيقة'].map((p) => list(p).value)).toEqual(
      ['01', '08', '2026', '09', '05'],
    );
    choose('الدقيقة', '');
    choose('الساعة (24)', '23');
    // Half chosen: the picker emits nothing usable but keeps its choices.
    expect(list('الساعة (24)').value).toBe('23');
    choose('الدقيقة', '59');
    expect(seen.mock.calls.map(([v]) => v)).toEqual(['', '', '2026-08-01T23:59']);
  });

  it('clears a day the chosen month does not have and emits nothing until a day is chosen', () => {
    const seen = vi.fn();
    render(<Held initial="2026-01-31" seen={seen} />);
    choose('الشهر', '04');
    expect(list('اليوم').value).toBe('');
    expect(optionValues('اليوم').at(-1)).toBe('30');
    choose('اليوم', '30');
    expect(seen.mock.calls.map(([v]) => v)).toEqual(['', '2026-04-30']);
  });

  it('offers 29 days in a leap February and 31 while the month is missing', () => {
    expect(dayChoices('2028', '02').at(-1)).toBe('29');
    expect(dayChoices('2026', '02').at(-1)).toBe('28');
    expect(dayChoices('', '02').at(-1)).toBe('31');
    expect(dayChoices('2026', '').length).toBe(31);
  });

  it("offers a hundred years either side of this year, stretched to the value's year", () => {
    expect([yearChoices('', 2026)[0], yearChoices('', 2026).at(-1)]).toEqual([1926, 2126]);
    const old = yearChoices('1850', 2026);
    expect([old[0], old.at(-1), old.length]).toEqual([1850, 2126, 277]);
    expect(yearChoices('2200', 2026).at(-1)).toBe(2200);
  });

  it('offers every year from an old value to a hundred years ahead', () => {
    vi.useFakeTimers({ now: new Date(2026, 7, 10), toFake: ['Date'] });
    try {
      render(<Held initial="1850-03-04" seen={() => {}} />);
      const years = optionValues('السنة');
      expect([years[0], years[1], years.at(-1), years.length]).toEqual(['', '1850', '2126', 278]);
      expect(list('السنة').value).toBe('1850');
    } finally {
      vi.useRealTimers();
    }
  });

  it('takes a new value from outside, and labels each list', () => {
    const { rerender } = render(
      <DatePartsPicker label="التاريخ" value="2026-08-01" onChange={() => {}} />,
    );
    rerender(<DatePartsPicker label="التاريخ" value="2027-02-03" onChange={() => {}} />);
    expect([list('اليوم').value, list('الشهر').value, list('السنة').value]).toEqual([
      '03',
      '02',
      '2027',
    ]);
    expect(list('الشهر').options[1].textContent).toBe('01 — كانون الثاني');
    expect(list('اليوم').options[0].textContent).toBe('اليوم');
    expect(list('اليوم').required).toBe(true);
  });
});
