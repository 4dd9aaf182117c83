// A date (or date and time) chosen from separate lists for day, month, year, hour and minute. It
// emits the full text only when every part is chosen and the parts make a real date, and an empty
// text otherwise, while keeping the parts already chosen.
import { useState, type CSSProperties } from 'react';
import {
  daysInMonth,
  isValidIsoDate,
  isValidIsoDateTime,
  monthNames,
  padTwoDigits,
} from '../core/dates';
import './DatePartsPicker.css';

export interface DatePartsPickerProps {
  value: string;
  onChange: (value: string) => void;
  label: string;
  withTime?: boolean;
  disabled?: boolean;
  required?: boolean;
  /** Style of each list. */
  selectStyle?: CSSProperties;
  selectClassName?: string;
}

interface Parts {
  year: string;
  month: string;
  day: string;
  hour: string;
  minute: string;
}

export function readParts(value: string): Parts {
  const [date = '', time = ''] = value.split('T');
  const [year = '', month = '', day = ''] = date.split('-');
  const [hour = '', minute = ''] = time.split(':');
  return { year, month, day, hour, minute };
}

function joinParts(parts: Parts, withTime: boolean): string {
  const date = `${parts.year}-${parts.month}-${parts.day}`;
  return withTime ? `${date}T${parts.hour}:${parts.minute}` : date;
}

const range = (from: number, to: number) =>
  Array.from({ length: Math.max(0, to - from + 1) }, (_, i) => from + i);

const twoDigitRange = (from: number, to: number) => range(from, to).map(padTwoDigits);

/** The years offered: a hundred either side of this year, stretched to the value's year. */
export function yearChoices(valueYear: string, thisYear: number): number[] {
  const year = /^\d+$/.test(valueYear) ? Number(valueYear) : thisYear;
  return range(Math.min(thisYear - 100, year), Math.max(thisYear + 100, year));
}

/** The days offered: up to the chosen month's length, or 31 while year or month is missing. */
export function dayChoices(year: string, month: string): string[] {
  const y = Number(year);
  const m = Number(month);
  const known = year !== '' && month !== '' && Number.isInteger(y) && m >= 1 && m <= 12;
  return twoDigitRange(1, known ? daysInMonth(y, m) : 31);
}

const hours = twoDigitRange(0, 23);
const minutes = twoDigitRange(0, 59);
const months = twoDigitRange(1, 12);

export function DatePartsPicker({
  value,
  onChange,
  label,
  withTime = false,
  disabled = false,
  required = true,
  selectStyle,
  selectClassName,
}: DatePartsPickerProps) {
  const [parts, setParts] = useState<Parts>(() => readParts(value));
  const [seen, setSeen] = useState(value);

  // A value from outside that the picker did not emit itself replaces the parts; its own
  // (possibly empty) emission keeps a half-chosen date as it is.
  if (value !== seen) {
    setSeen(value);
    setParts(readParts(value));
  }

  const change = (part: keyof Parts, text: string) => {
    const next = { ...parts, [part]: text };
    if (next.year !== '' && next.month !== '' && next.day !== '') {
      const length = daysInMonth(Number(next.year), Number(next.month));
      if (Number(next.day) > length) next.day = '';
    }
    const joined = joinParts(next, withTime);
    const valid = withTime ? isValidIsoDateTime(joined) : isValidIsoDate(joined);
    const emitted = valid ? joined : '';
    setParts(next);
    setSeen(emitted);
    onChange(emitted);
  };

  const list = (
    part: keyof Parts,
    partLabel: string,
    options: ReadonlyArray<{ value: string; text: string }>,
  ) => (
    <select
      className={selectClassName ? `form-control ${selectClassName}` : 'form-control'}
      style={selectStyle}
      aria-label={`${label} — ${partLabel}`}
      value={parts[part]}
      disabled={disabled}
      required={required}
      onChange={(event) => change(part, event.target.value)}
    >
      <option value="">{partLabel}</option>
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.text}
        </option>
      ))}
    </select>
  );

  const plain = (values: readonly string[]) => values.map((v) => ({ value: v, text: v }));
  const thisYear = new Date().getFullYear();

  return (
    <fieldset className="date-parts" disabled={disabled}>
      <legend className="date-parts__legend">{label}</legend>
      <div className="date-parts__row" dir="ltr">
        {list('day', 'اليوم', plain(dayChoices(parts.year, parts.month)))}
        {list(
          'month',
          'الشهر',
          months.map((m, i) => ({ value: m, text: `${m} — ${monthNames[i]}` })),
        )}
        {list(
          'year',
          'السنة',
          yearChoices(parts.year, thisYear).map((y) => ({ value: String(y), text: String(y) })),
        )}
      </div>
      {withTime && (
        <div className="date-parts__row" dir="ltr">
          {list('hour', 'الساعة (24)', plain(hours))}
          {list('minute', 'الدقيقة', plain(minutes))}
        </div>
      )}
    </fieldset>
  );
}
