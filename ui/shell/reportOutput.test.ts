// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { productInfo } from '../core/productInfo';
import { printedPage } from './printPagination';
import { installFakeShell, removeFakeShell } from '../core/testing/fakeShell';
import {
  busyOutputMessage,
  exportFinancialReport,
  exportStatement,
  isReportOutputBusy,
  reportContainerId,
  reportFileName,
  runReportOutput,
  waitUntilVisible,
} from './reportOutput';

const pageTitle = 'عنوان الصفحة';

beforeEach(() => {
  document.title = pageTitle;
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
});

afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** The page as it must be whenever no output runs. */
function expectPageRestored() {
  expect(document.getElementById(reportContainerId)).toBeNull();
  expect(document.body.className).toBe('');
  expect(document.title).toBe(pageTitle);
  expect(isReportOutputBusy()).toBe(false);
}

/** A host whose export_pdf answers only when the test says so. */
function heldPdfHost() {
  let answer: (value: unknown) => void = () => undefined;
  let fail: (error: unknown) => void = () => undefined;
  const seen: { container: HTMLElement | null; width: string; title: string; classes: string }[] =
    [];
  const shell = installFakeShell({
    export_pdf: () => {
      const container = document.getElementById(reportContainerId);
      seen.push({
        container,
        width: container?.style.width ?? '',
        title: document.title,
        classes: document.body.className,
      });
      return new Promise((resolve, reject) => {
        answer = resolve;
        fail = reject;
      });
    },
  });
  return { shell, seen, answer: (v: unknown) => answer(v), fail: (e: unknown) => fail(e) };
}

const untilCalled = (shell: { calls: unknown[] }) =>
  vi.waitFor(() => expect(shell.calls.length).toBe(1));

describe('runReportOutput in the desktop shell', () => {
  it('mounts the article while the host prints, and answers the saved path', async () => {
    const host = heldPdfHost();
    const output = runReportOutput('تقرير', () => '<article>نص</article>', 'pdf');
    await untilCalled(host.shell);
    const [seen] = host.seen;
    expect(seen.container?.innerHTML).toBe('<article>نص</article>');
    expect(seen.container?.getAttribute('aria-hidden')).toBe('true');
    expect(seen.container?.parentElement).toBe(document.body);
    expect(seen.classes).toBe('printing-financial-report');
    // Laid out at the printed width from the start, so the tables are cut as they print.
    expect(seen.width).toBe(`${printedPage.width}px`);
    expect(seen.title).toBe(`تقرير - ${productInfo.headerNameAr}`);
    expect(host.shell.calls[0].args).toEqual({ defaultName: reportFileName() });
    host.answer('/home/u/r.pdf');
    await expect(output).resolves.toBe('/home/u/r.pdf');
    expectPageRestored();
  });

  it('refuses a second output while the first waits, and runs one after it', async () => {
    const host = heldPdfHost();
    const first = runReportOutput('a', () => '', 'pdf');
    await untilCalled(host.shell);
    await expect(runReportOutput('b', () => '', 'pdf')).rejects.toThrow(busyOutputMessage);
    expect(document.getElementById(reportContainerId)).not.toBeNull();
    host.answer(null);
    await expect(first).resolves.toBeNull();
    expectPageRestored();
    host.shell.handle('export_pdf', () => '/x.pdf');
    await expect(runReportOutput('c', () => '', 'pdf')).resolves.toBe('/x.pdf');
  });

  it("cleans up and passes the host's failure on", async () => {
    const host = heldPdfHost();
    const output = runReportOutput('a', () => '', 'pdf');
    await untilCalled(host.shell);
    host.fail('Saved file verification failed');
    await expect(output).rejects.toBe('Saved file verification failed');
    expectPageRestored();
  });

  it('cleans up when building the article throws', async () => {
    installFakeShell({ export_pdf: () => '/x.pdf' });
    const failure = new Error('bad');
    await expect(
      runReportOutput(
        'a',
        () => {
          throw failure;
        },
        'pdf',
      ),
    ).rejects.toBe(failure);
    expectPageRestored();
  });

  it('exportFinancialReport prints the financial report', async () => {
    const host = heldPdfHost();
    const output = exportFinancialReport(
      'سجل العمليات المالية',
      { income: 0, expense: 0, net: 0 },
      [],
    );
    await untilCalled(host.shell);
    expect(host.seen[0].container?.querySelector('article.financial-report')).not.toBeNull();
    host.answer(null);
    await expect(output).resolves.toBeNull();
  });

  it('exportStatement prints the statement under its title, in the mode asked for', async () => {
    const host = heldPdfHost();
    const statement = {
      title: 'كشف متابعة — الجمعيات المالية',
      notes: [],
      columns: ['أ'],
      rows: [],
    };
    const output = exportStatement(statement);
    await untilCalled(host.shell);
    expect(host.seen[0].title).toBe(`كشف متابعة — الجمعيات المالية - ${productInfo.headerNameAr}`);
    expect(
      host.seen[0].container?.querySelector('header .financial-report__subtitle')?.textContent,
    ).toBe('كشف متابعة — الجمعيات المالية');
    host.answer('/home/u/k.pdf');
    await expect(output).resolves.toBe('/home/u/k.pdf');

    const print = vi.fn(() => window.dispatchEvent(new Event('afterprint')));
    vi.stubGlobal('print', print);
    await expect(exportStatement(statement, 'print')).resolves.toBe('print-dialog');
    expect(print).toHaveBeenCalledTimes(1);
    expect(host.shell.calls).toHaveLength(1);
    expectPageRestored();
  });

  it('offers the UTC date in the file name', () => {
    // 01:30 on 1 January, three hours ahead of UTC.
    expect(reportFileName(new Date('2027-01-01T01:30:00+03:00'))).toBe(
      'Qelvora_Report_2026-12-31.pdf',
    );
  });
});

describe('runReportOutput in a plain browser', () => {
  it('opens the print dialog for a PDF and answers "print-dialog" once it is closed', async () => {
    const print = vi.fn(() => {
      expect(document.getElementById(reportContainerId)).not.toBeNull();
      window.dispatchEvent(new Event('afterprint'));
    });
    vi.stubGlobal('print', print);
    await expect(runReportOutput('a', () => '', 'pdf')).resolves.toBe('print-dialog');
    expect(print).toHaveBeenCalledTimes(1);
    expectPageRestored();
  });

  it('finishes a second after the print call returns to a focused page', async () => {
    vi.useFakeTimers();
    const print = vi.fn();
    vi.stubGlobal('print', print);
    const output = runReportOutput('a', () => '', 'print');
    let settled = false;
    void output.then(() => (settled = true));
    // The article settles over two frames before the dialog opens.
    await vi.advanceTimersByTimeAsync(250);
    expect(print).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(700);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    expect(settled).toBe(true);
    await expect(output).resolves.toBe('print-dialog');
  });

  it('waits while the page has no focus, then finishes after focus and a second', async () => {
    vi.useFakeTimers();
    const hasFocus = vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    const print = vi.fn(() => window.dispatchEvent(new Event('blur')));
    vi.stubGlobal('print', print);
    const output = runReportOutput('a', () => '', 'print');
    let settled = false;
    void output.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(5000);
    expect(print).toHaveBeenCalledTimes(1);
    expect(settled).toBe(false);
    hasFocus.mockReturnValue(true);
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
    expectPageRestored();
  });

  it('passes on a print call that throws, after cleaning up', async () => {
    const failure = new Error('no printing');
    vi.stubGlobal('print', () => {
      throw failure;
    });
    await expect(runReportOutput('a', () => '', 'print')).rejects.toBe(failure);
    expectPageRestored();
  });
});

describe('the phone path', () => {
  beforeEach(() => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Linux; Android 14)');
  });

  it('asks the host to print what is on screen and answers "print-dialog"', async () => {
    let classes = '';
    const shell = installFakeShell({
      print_document: () => {
        classes = document.body.className;
        return null;
      },
    });
    await expect(runReportOutput('a', () => '', 'pdf')).resolves.toBe('print-dialog');
    expect(shell.calls.map((call) => call.name)).toEqual(['print_document']);
    expect(classes).toBe('printing-financial-report printing-financial-report-android');
    expectPageRestored();
  });

  it("passes the host's refusal on", async () => {
    installFakeShell({
      print_document: () => {
        throw 'الطباعة النظامية المباشرة متاحة في نسخة أندرويد فقط.';
      },
    });
    await expect(runReportOutput('a', () => '', 'pdf')).rejects.toBe(
      'الطباعة النظامية المباشرة متاحة في نسخة أندرويد فقط.',
    );
    expectPageRestored();
  });
});

describe('waitUntilVisible', () => {
  it('ends at once for a visible page, and after 300 s for one that stays hidden', async () => {
    await expect(waitUntilVisible()).resolves.toBeUndefined();
    vi.useFakeTimers();
    const state = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    let done = false;
    void waitUntilVisible().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(299_999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    done = false;
    void waitUntilVisible().then(() => (done = true));
    state.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
  });
});
