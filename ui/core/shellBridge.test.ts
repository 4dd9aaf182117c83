import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HouseholdSnapshot } from './model';
import { invokeCommand, invokeCommandWithText, isAndroid, isDesktopShell } from './shellBridge';
import { installFakeShell, removeFakeShell } from './testing/fakeShell';

// The bridge never looks into the data, so an empty object stands for the household.
const saveArgs = { data: {} as HouseholdSnapshot, expectedRevision: 1 };

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
});

describe('isDesktopShell', () => {
  it('is true only when the shell object with its invoke function is present', () => {
    expect(isDesktopShell()).toBe(false);
    vi.stubGlobal('__QELVO_SHELL__', { listen: () => undefined });
    expect(isDesktopShell()).toBe(false);
    vi.unstubAllGlobals();
    installFakeShell();
    expect(isDesktopShell()).toBe(true);
  });
});

describe('isAndroid', () => {
  it.each([
    [
      'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15',
      false,
    ],
    [
      'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126.0 Mobile Safari/537.36',
      true,
    ],
    ['SomeShell ANDROID build', true],
    ['', false],
  ])('reads the user agent %j as %s', (userAgent, expected) => {
    vi.stubGlobal('navigator', { userAgent });
    expect(isAndroid()).toBe(expected);
  });

  it('is false without a navigator', () => {
    vi.stubGlobal('navigator', undefined);
    expect(isAndroid()).toBe(false);
  });
});

describe('invokeCommand', () => {
  it('sends the name and the argument object, an empty one when none is given', async () => {
    const shell = installFakeShell({
      get_is_portable: () => true,
      open_help: () => '/opt/help/02.html',
    });
    await expect(invokeCommand('get_is_portable')).resolves.toBe(true);
    await expect(invokeCommand('open_help', { page: '02' })).resolves.toBe('/opt/help/02.html');
    expect(shell.calls).toEqual([
      { name: 'get_is_portable', args: {} },
      { name: 'open_help', args: { page: '02' } },
    ]);
  });

  it('rejects with the host text itself, never an error object', async () => {
    const hostText =
      'INVALID_SNAPSHOT: wallets[0].balance: expected finite number; no data was changed';
    installFakeShell({
      save_snapshot: () => {
        throw hostText;
      },
      load_snapshot: () => {
        throw new Error('Database lock is poisoned');
      },
    });
    await expect(invokeCommand('save_snapshot', saveArgs)).rejects.toBe(hostText);
    await expect(invokeCommand('load_snapshot')).rejects.toBe('Database lock is poisoned');
  });

  it('takes only the commands of the host table, each with its arguments', () => {
    // Never run: the type check is the test.
    const calls = () => [
      // @ts-expect-error: not a host command
      invokeCommand('save_snapshots', saveArgs),
      // @ts-expect-error: open_help needs its page
      invokeCommand('open_help'),
      // @ts-expect-error: the page is a text
      invokeCommand('open_help', { page: 2 }),
      // @ts-expect-error: a command without arguments takes none
      invokeCommand('get_is_portable', { page: '02' }),
    ];
    expect(typeof calls).toBe('function');
  });

  it('rejects with a text outside the shell', async () => {
    await expect(invokeCommand('read_backup')).rejects.toBe(
      'Command read_backup needs the desktop shell',
    );
  });
});

describe('invokeCommandWithText', () => {
  const whole = (text: string) => ({ text: () => text, pieces: null });

  it('hands the shell the text when it takes one, and the object when it does not', async () => {
    const sent: unknown[] = [];
    vi.stubGlobal('__QELVO_SHELL__', {
      invoke: async (name: string, args: unknown) => sent.push(['object', name, args]),
      invokeText: async (name: string, text: string) => sent.push(['text', name, text]),
    });
    await invokeCommandWithText('save_snapshot', saveArgs, () => whole('{"x":1}'));
    vi.unstubAllGlobals();
    const shell = installFakeShell({ save_snapshot: () => 2 });
    await expect(
      invokeCommandWithText('save_snapshot', saveArgs, () => whole('{"x":1}')),
    ).resolves.toBe(2);
    expect(sent).toEqual([['text', 'save_snapshot', '{"x":1}']]);
    expect(shell.calls).toEqual([{ name: 'save_snapshot', args: saveArgs }]);
  });

  it('rejects with the host text itself', async () => {
    vi.stubGlobal('__QELVO_SHELL__', {
      invoke: async () => undefined,
      invokeText: async () => {
        throw 'REVISION_EXHAUSTED';
      },
    });
    await expect(invokeCommandWithText('save_snapshot', saveArgs, () => whole('{}'))).rejects.toBe(
      'REVISION_EXHAUSTED',
    );
  });

  it('hands a shell that takes patches the text with its pieces', async () => {
    const sent: unknown[] = [];
    vi.stubGlobal('__QELVO_SHELL__', {
      invoke: async () => undefined,
      invokeText: async (name: string, text: string) => sent.push(['text', name, text]),
      invokePatch: async (name: string, pieces: unknown, text: () => string) =>
        sent.push(['patch', name, pieces, text()]),
    });
    const pieces = ['{"x":', [5, 7] as const, '}'];
    await invokeCommandWithText('save_snapshot', saveArgs, () => ({
      text: () => '{"x":12}',
      pieces,
    }));
    expect(sent).toEqual([['patch', 'save_snapshot', pieces, '{"x":12}']]);
  });
});
