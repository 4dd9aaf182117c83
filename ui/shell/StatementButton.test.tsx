// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildSettings } from '../core/buildSettings';
import { householdStore } from '../core/householdStore';
import { renderStatementText, type Statement } from '../core/statements';
import { installFakeShell, removeFakeShell } from '../core/testing/fakeShell';
import { loadHousehold } from './testing/household';
import { reportContainerId } from './reportOutput';
import { StatementButton, statementBuildFailure } from './StatementButton';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const debt = {
  id: 'debt-1',
  creditorName: 'أبو <b>سمير</b>',
  originalAmount: 1234567.891,
  currency: 'USD' as const,
  rateAtCreation: 130,
  paidAmount: 0,
  remainingAmount: 1234567.891,
  startDate: '2026-01-15',
  dueDate: '2026-12-01',
  status: 'active' as const,
};

async function household(hidden = false) {
  await loadHousehold((snapshot) => {
    snapshot.security = { ...snapshot.security, hideAmountsOnHome: hidden };
    snapshot.debtsPayable = [debt];
  });
}

const preview = () => screen.queryByRole('dialog', { name: 'معاينة كشف المتابعة' });
const action = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const actionNames = ['نسخ النص', 'فتح واتساب بالنص', 'حفظ PDF', 'طباعة ورقية'];
const openButton = (label = 'كشف متابعة / مشاركة') =>
  screen.getByRole('button', { name: label }) as HTMLButtonElement;

/** The preview's status line: its role and its text. */
function previewStatus() {
  const line = document.querySelector('.statement-preview .status-line');
  return line && { role: line.getAttribute('role'), text: line.textContent };
}

function clipboard(writeText: (text: string) => Promise<void>) {
  vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
}

describe('StatementButton', () => {
  it('opens a preview of the section in the page body, fixed at that moment', async () => {
    await household();
    render(<StatementButton kind="debts" />);
    fireEvent.click(openButton());
    const dialog = preview()!;
    expect(openButton().disabled).toBe(true);
    const backdrop = dialog.parentElement!;
    expect(backdrop.parentElement).toBe(document.body);
    expect(backdrop.style.zIndex).toBe('140');
    expect(document.activeElement).toBe(dialog);

    const paper = within(dialog).getByRole('region', { name: 'الكشف الكامل المراد طباعته' });
    expect(paper.tabIndex).toBe(0);
    expect(paper.querySelector('article.financial-report')).not.toBeNull();
    // The creditor's name is text, and the amount is written in the statements' own form.
    expect(paper.querySelector('b')).toBeNull();
    expect(paper.textContent).toContain('أبو <b>سمير</b>');
    expect(paper.textContent).toContain('1,234,567.89');
    expect(within(dialog).getByText('عرض النص الكامل للنسخ وواتساب').tagName).toBe('SUMMARY');

    await act(() => householdStore.getState().payDebt('debt-1', 10, 'wal-usd'));
    expect(householdStore.getState().debtsPayable[0].remainingAmount).toBe(1234557.89);
    expect(paper.textContent).toContain('1,234,567.89');
    expect(paper.textContent).not.toContain('1,234,557.89');
  });

  it('shows nothing of a statement that cannot be built, and says so under the button', async () => {
    await household();
    const broken = { title: 'x', notes: [], columns: [] } as unknown as Statement;
    render(<StatementButton kind="budgets" report={broken} />);
    fireEvent.click(openButton());
    expect(preview()).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe(statementBuildFailure);
  });

  describe('with amounts hidden', () => {
    it('hides the content until the user consents for this preview', async () => {
      await household(true);
      render(<StatementButton kind="debts" label="كشف هذا الدين ومشاركته" recordId="debt-1" />);
      fireEvent.click(openButton('كشف هذا الدين ومشاركته'));
      expect(screen.queryByRole('region')).toBeNull();
      expect(
        screen.getByText(
          'إخفاء المبالغ مفعّل. محتوى الكشف مخفي والتصدير والنسخ والمشاركة معطلة حتى تسمح بإظهاره لهذه المعاينة فقط.',
        ),
      ).toBeTruthy();
      for (const name of actionNames) expect(action(name).disabled).toBe(true);

      fireEvent.click(action('أوافق على إظهار مبالغ هذا الكشف وتفعيل تصديره'));
      expect(screen.getByRole('region', { name: 'الكشف الكامل المراد طباعته' })).toBeTruthy();
      for (const name of actionNames) expect(action(name).disabled).toBe(false);

      // The consent lasts one opening.
      fireEvent.click(action('إغلاق المعاينة'));
      fireEvent.click(openButton('كشف هذا الدين ومشاركته'));
      expect(screen.queryByRole('region')).toBeNull();
    });

    it('hides an open preview when amounts are hidden and the user had not consented', async () => {
      await household(false);
      render(<StatementButton kind="debts" />);
      fireEvent.click(openButton());
      expect(action('نسخ النص').disabled).toBe(false);
      await act(() => householdStore.getState().updateSecurity({ hideAmountsOnHome: true }));
      expect(screen.queryByRole('region')).toBeNull();
      expect(action('نسخ النص').disabled).toBe(true);
    });
  });

  describe('share link', () => {
    // A statement whose text is exactly `length` characters long once encoded.
    function statementOfEncodedLength(length: number): Statement {
      const statement: Statement = { title: 'خطة', notes: [''], columns: ['البند'], rows: [] };
      const base = encodeURIComponent(renderStatementText(statement)).length;
      statement.notes = ['a'.repeat(length - base)];
      expect(encodeURIComponent(renderStatementText(statement))).toHaveLength(length);
      return statement;
    }
    const longHint =
      'النص طويل لرابط واتساب أو غير قابل لترميز الرابط. لم يُختصر؛ استخدم نسخ النص كاملًا أو PDF.';

    it('opens the messaging service with the text at 6,000 encoded characters, only when asked', async () => {
      await household();
      const shell = installFakeShell({ open_external: () => null });
      const statement = statementOfEncodedLength(6000);
      render(<StatementButton kind="budgets" report={statement} />);
      fireEvent.click(openButton());
      expect(screen.queryByText(longHint)).toBeNull();
      expect(shell.calls).toEqual([]);
      await act(async () => fireEvent.click(action('فتح واتساب بالنص')));
      expect(shell.calls).toEqual([
        {
          name: 'open_external',
          args: {
            url: `${buildSettings.messagingShareAddress}?text=${encodeURIComponent(renderStatementText(statement))}`,
          },
        },
      ]);
      expect(previewStatus()).toEqual({
        role: 'status',
        text: 'تم طلب فتح واتساب بالنص. اختر جهة الاتصال وأرسل هناك بنفسك؛ لم يرسل التطبيق رسالة أو مرفقًا.',
      });
    });

    it('has no link at 6,001: the button is disabled and the hint is bold', async () => {
      await household();
      render(<StatementButton kind="budgets" report={statementOfEncodedLength(6001)} />);
      fireEvent.click(openButton());
      expect(action('فتح واتساب بالنص').disabled).toBe(true);
      expect(action('نسخ النص').disabled).toBe(false);
      expect(screen.getByText(longHint).tagName).toBe('STRONG');
    });

    it('says what to do instead when the link cannot be opened', async () => {
      await household();
      installFakeShell({
        open_external: () => {
          throw 'The system could not open the link: exit code: 3';
        },
      });
      render(<StatementButton kind="debts" />);
      fireEvent.click(openButton());
      await act(async () => fireEvent.click(action('فتح واتساب بالنص')));
      expect(previewStatus()).toEqual({
        role: 'alert',
        text: 'تعذر طلب فتح واتساب. يمكنك نسخ النص أو حفظ PDF وإرفاقه يدويًا.',
      });
    });
  });

  it.each<[string, () => Promise<void>, string, string]>([
    [
      'copies the whole text',
      () => Promise.resolve(),
      'status',
      'تم نسخ نص الكشف كاملًا إلى الحافظة.',
    ],
    [
      'says how to copy by hand when the clipboard refuses',
      () => Promise.reject(new Error('denied')),
      'alert',
      'تعذر نسخ النص إلى الحافظة. تحقق من إذن الحافظة أو انسخ النص يدويًا من المعاينة.',
    ],
  ])('%s', async (_, answer, role, text) => {
    await household();
    const writeText = vi.fn((_text: string) => answer());
    clipboard(writeText);
    render(<StatementButton kind="debts" />);
    fireEvent.click(openButton());
    await act(async () => fireEvent.click(action('نسخ النص')));
    expect(writeText).toHaveBeenCalledTimes(1);
    expect(writeText.mock.calls[0][0]).toBe(
      document.querySelector('.statement-preview__text pre')!.textContent,
    );
    expect(previewStatus()).toEqual({ role, text });
  });

  it('keeps the preview open on Escape while a PDF is being saved, and closes it after', async () => {
    await household();
    let answer: (value: unknown) => void = () => undefined;
    const shell = installFakeShell({
      export_pdf: () => new Promise((resolve) => (answer = resolve)),
    });
    render(<StatementButton kind="debts" />);
    fireEvent.click(openButton());
    fireEvent.click(action('حفظ PDF'));
    await vi.waitFor(() => expect(shell.calls).toHaveLength(1));
    expect(document.getElementById(reportContainerId)).not.toBeNull();

    const dialog = preview()!;
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(preview()).not.toBeNull();
    expect(screen.getByText('جار تنفيذ الطلب…')).toBeTruthy();
    expect(action('إغلاق المعاينة').disabled).toBe(true);
    for (const name of actionNames) expect(action(name).disabled).toBe(true);

    await act(async () => answer('/home/u/Qelvora_Report.pdf'));
    await vi.waitFor(() =>
      expect(previewStatus()).toEqual({
        role: 'status',
        text: 'تم حفظ PDF في: /home/u/Qelvora_Report.pdf',
      }),
    );
    expect(screen.queryByText('جار تنفيذ الطلب…')).toBeNull();

    const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    const outside = vi.fn();
    document.addEventListener('keydown', outside);
    act(() => void preview()!.dispatchEvent(escape));
    document.removeEventListener('keydown', outside);
    expect(escape.defaultPrevented).toBe(true);
    expect(outside).not.toHaveBeenCalled();
    expect(preview()).toBeNull();
    expect(document.activeElement).toBe(openButton());
  });

  it.each([
    [null, 'status', 'تم إلغاء الحفظ؛ لم يُحفظ ملف PDF.'],
    [
      'fails',
      'alert',
      'تعذر تصدير أو طباعة الكشف. أغلق أي نافذة تصدير أخرى وتحقق من الطابعة أو مكان الحفظ ثم حاول مجددًا.',
    ],
  ])('tells the outcome of a PDF save answered %s', async (outcome, role, text) => {
    await household();
    installFakeShell({
      export_pdf: () => {
        if (outcome === 'fails') throw 'Access is denied. (0x00000005)';
        return outcome;
      },
    });
    render(<StatementButton kind="debts" />);
    fireEvent.click(openButton());
    await act(async () => fireEvent.click(action('حفظ PDF')));
    await vi.waitFor(() => expect(previewStatus()).toEqual({ role, text }));
  });

  it('leaves a failure under the button once the preview is closed, until the next press', async () => {
    await household();
    clipboard(() => Promise.reject(new Error('denied')));
    render(<StatementButton kind="debts" />);
    fireEvent.click(openButton());
    await act(async () => fireEvent.click(action('نسخ النص')));
    fireEvent.click(action('إغلاق المعاينة'));
    expect(screen.getByRole('alert').textContent).toBe(
      'تعذر نسخ النص إلى الحافظة. تحقق من إذن الحافظة أو انسخ النص يدويًا من المعاينة.',
    );
    fireEvent.click(openButton());
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('opens the print dialog for a paper print', async () => {
    await household();
    const print = vi.fn(() => window.dispatchEvent(new Event('afterprint')));
    vi.stubGlobal('print', print);
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    render(<StatementButton kind="debts" />);
    fireEvent.click(openButton());
    await act(async () => fireEvent.click(action('طباعة ورقية')));
    await vi.waitFor(() =>
      expect(previewStatus()).toEqual({
        role: 'status',
        text: 'تم طلب نافذة الطباعة. لا يمكن التحقق من الطباعة أو الحفظ أو الإلغاء؛ راجع النتيجة في النافذة.',
      }),
    );
    expect(print).toHaveBeenCalledTimes(1);
  });

  it('cycles Tab through the preview, from its last stop to its first and back', async () => {
    await household();
    render(<StatementButton kind="debts" />);
    fireEvent.click(openButton());
    const dialog = preview()!;
    const close = action('إغلاق المعاينة');
    fireEvent.keyDown(dialog, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(close, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(action('طباعة ورقية'));
    fireEvent.keyDown(action('طباعة ورقية'), { key: 'Tab' });
    expect(document.activeElement).toBe(close);
  });
});
