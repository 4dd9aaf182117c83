import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatDateTimeDmy } from './dates';
import type { Transaction } from './model';
import { installFakeShell, removeFakeShell } from './testing/fakeShell';
import {
  buildTransactionsCsv,
  csvField,
  csvNumber,
  exportTransactionsCsv,
  invalidNumberMessage,
  transactionsCsvFileName,
} from './transactionsCsv';

afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

const header =
  '"المعرف","النوع","المبلغ الأصلي","العملة","سعر الصرف","القيمة بالليرة السورية","التصنيف","الجهة/ملاحظات","التاريخ"';

function tx(fields: Partial<Transaction>): Transaction {
  return {
    id: 'tx-1',
    type: 'expense',
    amount: 12.5,
    originalCurrency: 'USD',
    exchangeRate: 130,
    amountInBase: 1625,
    categoryId: 'cat-food',
    walletId: 'wal-usd',
    // Local time, so the expected text is the same in every zone.
    date: '2026-08-03T07:05:00',
    ...fields,
  };
}

const names = new Map([
  ['cat-food', 'طعام'],
  ['cat-empty', ''],
]);

describe('csvField', () => {
  it.each([
    ['plain text is quoted', 'سوبرماركت', '"سوبرماركت"'],
    ['a double quote is doubled', 'قال "نعم"', '"قال ""نعم"""'],
    ['"=" in front is guarded', '=SUM(A1)', `"'=SUM(A1)"`],
    ['"+" after blanks is guarded', '  +1', `"'  +1"`],
    ['"-" after a no-break space is guarded', '\u00a0-5', `"'\u00a0-5"`],
    ['"@" after a right-to-left mark is guarded', '\u200f@x', `"'\u200f@x"`],
    ['a formula sign after a zero-width space and a tab', '\u200b\t=1', `"'\u200b\t=1"`],
    ['a formula sign after the Arabic letter mark', '\u061c=1', `"'\u061c=1"`],
    ['an Arabic text is left alone', 'بقالة =1', '"بقالة =1"'],
    ['a leading tab is guarded', '\tx', `"'\tx"`],
    ['a leading line feed is guarded', '\nملاحظة', `"'\nملاحظة"`],
    ['a leading carriage return is guarded', '\rx', `"'\rx"`],
    ['"=" later in the text is left alone', 'a=b', '"a=b"'],
    ['a guarded text with quotes has both', '="x"', `"'=""x"""`],
    ['the empty text', '', '""'],
  ])('%s', (_label, text, expected) => {
    expect(csvField(text)).toBe(expected);
  });
});

describe('the formula guard', () => {
  // Every formula sign behind every kind of lead a spreadsheet skips: none, blanks, a no-break
  // space, a right-to-left mark, a zero-width space, a byte-order mark, a tab, a line feed.
  const leads = ['', '  ', '\u00a0', '\u200f', '\u200b', '\ufeff', '\t', '\n'];
  it.each(['=', '+', '-', '@'].flatMap((sign) => leads.map((lead) => [lead, sign])))(
    '%j before %s is guarded',
    (lead, sign) => {
      expect(csvField(`${lead}${sign}1`)).toBe(`"'${lead}${sign}1"`);
    },
  );

  it.each(['1=2', 'x+1', 'a-b', 'me@home', ' 5', '\u200fنص'])('%j is left alone', (text) => {
    expect(csvField(text)).toBe(`"${text}"`);
  });
});

describe('csvNumber', () => {
  it.each([
    [130, '130'],
    [2.8, '2.8'],
    [-5, '-5'],
    [0.1, '0.1'],
    [1e21, '1e+21'],
    [1.5e-7, '1.5e-7'],
  ])('%d is written %s', (value, expected) => {
    expect(csvNumber(value)).toBe(expected);
  });

  it.each([Number.NaN, Number.POSITIVE_INFINITY, '5', null])('%o refuses the export', (value) => {
    expect(() => csvNumber(value)).toThrow(invalidNumberMessage);
  });
});

describe('buildTransactionsCsv', () => {
  it('is a byte-order mark and the header alone for no rows', () => {
    expect(buildTransactionsCsv([], names)).toBe('\uFEFF' + header);
  });

  it('writes the nine columns with CRLF between rows and no final line end', () => {
    const text = buildTransactionsCsv(
      [
        tx({ payeeOrSource: 'البركة', notes: 'خبز' }),
        tx({
          id: 'tx-2',
          type: 'transfer',
          amount: 1e21,
          originalCurrency: 'SYP',
          exchangeRate: 1,
          amountInBase: 1e21,
          categoryId: 'cat-empty',
          payeeOrSource: 'same',
          notes: 'same',
          date: 'garbage',
        }),
        tx({ id: 'tx-3', type: 'income', categoryId: 'cat-gone' }),
      ],
      names,
    );
    expect(text).toBe(
      '\uFEFF' +
        header +
        '\r\n"tx-1","مصروف",12.5,"USD",130,1625,"طعام","البركة\nخبز","03/08/2026 07:05"' +
        '\r\n"tx-2","تحويل",1e+21,"SYP",1,1e+21,"cat-empty","same",""' +
        '\r\n"tx-3","دخل",12.5,"USD",130,1625,"cat-gone","—","03/08/2026 07:05"',
    );
    expect(Buffer.from(text, 'utf8').subarray(0, 3)).toEqual(Buffer.from([0xef, 0xbb, 0xbf]));
  });

  it('refuses the whole text for one bad number', () => {
    expect(() => buildTransactionsCsv([tx({}), tx({ exchangeRate: Number.NaN })], names)).toThrow(
      invalidNumberMessage,
    );
  });
});

// 01:00 on 1 January 2027 three hours ahead of UTC, which is 22:00 on 31 December in UTC, as the
// rows of each zone the suite runs under show it.
const newYearNight = '2027-01-01T01:00:00+03:00';
const newYearNightShown: Readonly<Record<string, string>> = {
  UTC: '31/12/2026 22:00',
  'Asia/Damascus': '01/01/2027 01:00',
  'America/New_York': '31/12/2026 17:00',
};

describe('exportTransactionsCsv', () => {
  it('saves the text under the UTC date of the moment, its rows in local time', async () => {
    vi.useFakeTimers({ now: new Date(newYearNight), toFake: ['Date'] });
    const shell = installFakeShell({ save_document: () => '/home/u/t.csv' });
    const row = tx({ date: new Date(newYearNight).toISOString() });
    await expect(exportTransactionsCsv([row], names)).resolves.toBe('/home/u/t.csv');
    const { content, ...rest } = shell.calls[0].args as { content: string };
    expect(rest).toEqual({ kind: 'csv', defaultName: 'Qelvora_Transactions_2026-12-31.csv' });
    const shown = newYearNightShown[process.env.TZ ?? ''] ?? formatDateTimeDmy(row.date);
    expect(content).toBe(
      '\uFEFF' + header + `\r\n"tx-1","مصروف",12.5,"USD",130,1625,"طعام","—","${shown}"`,
    );
  });

  it('opens no dialog for a bad number', async () => {
    const shell = installFakeShell({ save_document: () => null });
    await expect(exportTransactionsCsv([tx({ amount: Number.NaN })], names)).rejects.toThrow(
      invalidNumberMessage,
    );
    expect(shell.calls).toEqual([]);
  });

  it('names the file by the UTC date, also at 01:00 in a zone ahead of UTC', () => {
    // 01:00 on 1 January in a zone three hours ahead is 22:00 on 31 December in UTC.
    expect(transactionsCsvFileName(new Date('2027-01-01T01:00:00+03:00'))).toBe(
      'Qelvora_Transactions_2026-12-31.csv',
    );
    vi.useFakeTimers({ now: new Date('2026-08-01T00:30:00Z') });
    expect(transactionsCsvFileName()).toBe('Qelvora_Transactions_2026-08-01.csv');
  });
});
