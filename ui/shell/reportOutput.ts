// Every printed page and PDF file is made the same way: the article is mounted in a hidden
// container of the running page, print rules show that container alone, and then the host prints
// the page to a PDF file, or the web view's print dialog opens. One output runs at a time across
// the whole interface, and every way out restores the page as it was.
import { exportPdf } from '../core/fileCommands';
import { productInfo } from '../core/productInfo';
import { invokeCommand, isAndroid, isDesktopShell, pageGlobal } from '../core/shellBridge';
import { renderFinancialReport, type ReportMeta, type ReportTotals } from './financialReport';
import type { DeepReadonly, Transaction } from '../core/model';
import type { Statement } from '../core/statements';
import { renderStatementHtml } from './statementHtml';
import { layOutAtPrintedWidth, paginateTables } from './printPagination';
import './financialReport.css';

export type OutputMode = 'pdf' | 'print';
/** The saved file's path, null when the save dialog was cancelled, or "print-dialog". */
export type OutputResult = string | null;

export const busyOutputMessage = 'يوجد تقرير قيد التصدير أو الطباعة. يرجى إغلاق نافذته أولًا.';
export const reportContainerId = 'qelvo-financial-report';
const printingClass = 'printing-financial-report';
const printingAndroidClass = 'printing-financial-report-android';

const printSettleMs = 1000;
const visibleWaitMs = 300_000;
// A hidden page paints no frames; the wait for two frames must still end.
const frameWaitMs = 100;

let busy = false;

/** True while an output runs. */
export function isReportOutputBusy(): boolean {
  return busy;
}

/** "Qelvora_Report_" and the UTC date of the moment. */
export function reportFileName(now: Date = new Date()): string {
  return `Qelvora_Report_${now.toISOString().slice(0, 10)}.pdf`;
}

function nextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, frameWaitMs);
    const request = pageGlobal('requestAnimationFrame');
    if (typeof request !== 'function') return;
    (request as (callback: () => void) => number).call(globalThis, () => {
      clearTimeout(timer);
      resolve();
    });
  });
}

/** Lets the article be laid out with its fonts before anything prints. */
async function settle(container: HTMLElement): Promise<void> {
  container.getBoundingClientRect();
  const fonts = (document as Document & { fonts?: { ready?: Promise<unknown> } }).fonts;
  if (fonts?.ready) await fonts.ready;
  await nextFrame();
  await nextFrame();
  container.getBoundingClientRect();
}

/** Completes when the page is visible again, at most 300 s after the call. */
export function waitUntilVisible(): Promise<void> {
  if (document.visibilityState !== 'hidden') return Promise.resolve();
  return new Promise((resolve) => {
    const finish = () => {
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', onChange);
      resolve();
    };
    const onChange = () => {
      if (document.visibilityState === 'visible') finish();
    };
    const timer = setTimeout(finish, visibleWaitMs);
    document.addEventListener('visibilitychange', onChange);
  });
}

/**
 * Opens the print dialog and completes once it is judged closed: after "afterprint", or once the
 * page has its focus back, is visible and no longer prints for a second.
 */
export function printWithDialog(): Promise<void> {
  return new Promise((resolve, reject) => {
    let finished = false;
    let focusLost = false;
    let settleTimer: ReturnType<typeof setTimeout> | null = null;
    const printQuery = window.matchMedia?.('print') ?? null;

    const removeListeners = () => {
      window.removeEventListener('afterprint', finish);
      window.removeEventListener('pagehide', finish);
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisibility);
      printQuery?.removeEventListener('change', onPrintChange);
      if (settleTimer !== null) clearTimeout(settleTimer);
      settleTimer = null;
    };
    function finish() {
      if (finished) return;
      finished = true;
      removeListeners();
      resolve();
    }
    const startSettling = () => {
      if (settleTimer !== null) clearTimeout(settleTimer);
      settleTimer = setTimeout(() => {
        settleTimer = null;
        const printing = printQuery?.matches ?? false;
        if (!printing && document.visibilityState !== 'hidden' && document.hasFocus()) finish();
      }, printSettleMs);
    };
    function onBlur() {
      focusLost = true;
    }
    function onFocus() {
      if (focusLost) startSettling();
    }
    function onVisibility() {
      if (document.visibilityState === 'hidden') focusLost = true;
      else onFocus();
    }
    function onPrintChange(event: MediaQueryListEvent) {
      if (!event.matches) finish();
    }

    window.addEventListener('afterprint', finish);
    window.addEventListener('pagehide', finish);
    window.addEventListener('blur', onBlur);
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisibility);
    printQuery?.addEventListener('change', onPrintChange);

    try {
      window.print();
    } catch (error) {
      finished = true;
      removeListeners();
      reject(error);
      return;
    }
    if (!finished) startSettling();
  });
}

/** Mounts the article, prints or saves it, and puts the page back as it was in every case. */
export async function runReportOutput(
  title: string,
  build: () => string,
  mode: OutputMode,
): Promise<OutputResult> {
  if (busy) throw new Error(busyOutputMessage);
  busy = true;
  const previousTitle = document.title;
  const container = document.createElement('div');
  const body = document.body;
  try {
    container.id = reportContainerId;
    container.setAttribute('aria-hidden', 'true');
    container.innerHTML = build();
    // The shell's web view does not repeat header rows on printed pages: the tables are cut into
    // pages here, measured at the printed width.
    const paginate = isDesktopShell() && !isAndroid();
    if (paginate) layOutAtPrintedWidth(container);
    body.appendChild(container);
    body.classList.add(printingClass);
    document.title = `${title} - ${productInfo.headerNameAr}`;
    await settle(container);
    if (paginate) paginateTables(container);

    if (isAndroid()) {
      body.classList.add(printingAndroidClass);
      await invokeCommand('print_document');
      await waitUntilVisible();
      return 'print-dialog';
    }
    if (mode === 'pdf' && isDesktopShell()) return await exportPdf(reportFileName());
    await printWithDialog();
    return 'print-dialog';
  } finally {
    container.remove();
    body.classList.remove(printingClass, printingAndroidClass);
    document.title = previousTitle;
    busy = false;
  }
}

/** The financial report of these rows, saved as a PDF file (or printed from a browser). */
export function exportFinancialReport(
  title: string,
  totals: ReportTotals,
  transactions: ReadonlyArray<DeepReadonly<Transaction>>,
  meta: ReportMeta = {},
): Promise<OutputResult> {
  return runReportOutput(
    title,
    () => renderFinancialReport(title, totals, transactions, meta),
    'pdf',
  );
}

/** A statement saved as a PDF file, or printed through the print dialog. */
export function exportStatement(
  statement: DeepReadonly<Statement>,
  mode: OutputMode = 'pdf',
): Promise<OutputResult> {
  return runReportOutput(statement.title, () => renderStatementHtml(statement), mode);
}
