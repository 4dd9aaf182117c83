// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../core/testing/fakeShell';
import { SectionHelpButton } from './SectionHelpButton';

const notInstalled =
  'Help page is not installed beside the app. Searched: /opt/q/resources/help/02.html';

/** Lets the chain of settled promises behind a click run to its end. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.useRealTimers();
});

describe('SectionHelpButton', () => {
  it('names the section in its tooltip and accessible name and shows the word', () => {
    render(<SectionHelpButton navId="dashboard" label="الرئيسية" />);
    const button = screen.getByRole('button', { name: 'دليل قسم الرئيسية' });
    expect(button.getAttribute('title')).toBe('دليل المستخدم: الرئيسية');
    expect(button.textContent).toBe('الدليل');
  });

  it('opens the installed page of its section', async () => {
    const shell = installFakeShell({ open_help: () => '/opt/q/resources/help/07.html' });
    render(<SectionHelpButton navId="budget-allocator" label="موزّع الدخل (60/20)" />);
    fireEvent.click(screen.getByRole('button'));
    await settle();
    expect(shell.calls).toEqual([{ name: 'open_help', args: { page: '07' } }]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('opens the online page when no help is installed, without showing the host text', async () => {
    const shell = installFakeShell({
      open_help: () => {
        throw notInstalled;
      },
      open_external: () => null,
    });
    render(<SectionHelpButton navId="dashboard" label="الرئيسية" />);
    fireEvent.click(screen.getByRole('button'));
    await settle();
    expect(shell.calls.map((call) => call.args)).toEqual([
      { page: '02' },
      { url: 'https://www.trevanholm.com/qelvora-windows/help/02.html' },
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.body.textContent).not.toContain('not installed');
  });

  it('shows a failure of the online page for five seconds, and a new click clears it', async () => {
    const shell = installFakeShell({
      open_help: () => {
        throw notInstalled;
      },
      open_external: () => {
        throw 'The system could not open the link: exit code: 3';
      },
    });
    render(<SectionHelpButton navId="wallets" label="المحافظ والصناديق" />);
    fireEvent.click(screen.getByRole('button'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'The system could not open the link: exit code: 3',
    );

    await act(() => vi.advanceTimersByTimeAsync(4999));
    expect(screen.queryByRole('alert')).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByRole('alert')).toBeNull();

    fireEvent.click(screen.getByRole('button'));
    await settle();
    expect(screen.getByRole('alert')).not.toBeNull();
    shell.handle('open_external', () => null);
    fireEvent.click(screen.getByRole('button'));
    expect(screen.queryByRole('alert')).toBeNull();
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
