import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  helpPageCodes,
  helpPageFor,
  linkRefusedMessage,
  openExternalLink,
  openHelpPage,
} from './links';
import { onlineHelpBase } from './productInfo';
import { installFakeShell, removeFakeShell } from './testing/fakeShell';

// Records whether the phone opener was ever loaded.
const phoneOpenerLoads = vi.hoisted(() => ({ count: 0 }));
vi.mock('./phoneLinkOpener', async (importOriginal) => {
  phoneOpenerLoads.count += 1;
  return importOriginal();
});

const androidAgent =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Mobile Safari/537.36';
const desktopAgent =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Safari/605.1.15';

function stubBrowserWindow() {
  const open = vi.fn(() => null);
  vi.stubGlobal('open', open);
  return open;
}

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
});

describe('openExternalLink', () => {
  const accepted = [
    'HTTPS://example.org/a b',
    'http://example.org',
    'MailTo:info@example.org',
    'TEL:+963944000000',
    'hTtPs:x',
  ];
  const refused = [
    ' https://example.org',
    '\thttps://example.org',
    'javascript:alert(1)',
    'JavaScript:void(0)',
    'file:///etc/passwd',
    '/help/index.html',
    'help/index.html',
    'ftp://example.org',
    'data:text/html,x',
    'httpx://example.org',
    '',
  ];

  it.each(accepted)('hands %j to the host inside the desktop shell', async (url) => {
    vi.stubGlobal('navigator', { userAgent: desktopAgent });
    const shell = installFakeShell({ open_external: () => null });
    const open = stubBrowserWindow();
    await openExternalLink(url);
    expect(shell.calls).toEqual([{ name: 'open_external', args: { url } }]);
    expect(open).not.toHaveBeenCalled();
  });

  it.each(accepted)(
    'opens %j in a new window without opener or referrer in a browser',
    async (url) => {
      const open = stubBrowserWindow();
      await openExternalLink(url);
      expect(open).toHaveBeenCalledExactlyOnceWith(url, '_blank', 'noopener,noreferrer');
    },
  );

  it.each(refused)('refuses %j before anything opens', async (url) => {
    const shell = installFakeShell({ open_external: () => null });
    const open = stubBrowserWindow();
    await expect(openExternalLink(url)).rejects.toThrow(new Error('نوع الرابط غير مسموح.'));
    vi.stubGlobal('navigator', { userAgent: androidAgent });
    await expect(openExternalLink(url)).rejects.toThrow(new Error(linkRefusedMessage));
    expect(shell.calls).toEqual([]);
    expect(open).not.toHaveBeenCalled();
  });

  it('passes the host failure on', async () => {
    installFakeShell({
      open_external: () => {
        throw 'The system could not open the link: exit code: 3';
      },
    });
    await expect(openExternalLink('https://example.org')).rejects.toBe(
      'The system could not open the link: exit code: 3',
    );
  });

  it('never loads the phone opener on the desktop, and uses it on the phone', async () => {
    const shell = installFakeShell({
      open_external: () => null,
      'shell:opener|open_url': () => null,
    });
    vi.stubGlobal('navigator', { userAgent: desktopAgent });
    await openExternalLink('https://example.org/desktop');
    await openHelpPage('02');
    expect(phoneOpenerLoads.count).toBe(0);

    vi.stubGlobal('navigator', { userAgent: androidAgent });
    await openExternalLink('tel:+963944000000');
    expect(phoneOpenerLoads.count).toBe(1);
    expect(shell.calls.slice(-1)).toEqual([
      { name: 'shell:opener|open_url', args: { url: 'tel:+963944000000' } },
    ]);
  });
});

describe('helpPageFor', () => {
  it.each([
    ['quickAdd', '03'],
    ['transactions', '03'],
    ['login', '00'],
    ['navigation', '01'],
    ['budget-allocator', '07'],
    ['obligations-annual', '10'],
    ['debts-receivable', '12'],
    ['about', '18'],
    ['index', 'index'],
    ['budgets', 'index'],
    ['Dashboard', 'index'],
    ['constructor', 'index'],
    ['__proto__', 'index'],
    ['', 'index'],
  ])('gives %j the page %j', (key, page) => {
    expect(helpPageFor(key)).toBe(page);
  });

  it('knows twenty keys and the nineteen pages 00 to 18', () => {
    expect(Object.keys(helpPageCodes)).toHaveLength(20);
    expect(new Set(Object.values(helpPageCodes))).toEqual(
      new Set(Array.from({ length: 19 }, (_, i) => String(i).padStart(2, '0'))),
    );
  });
});

describe('openHelpPage', () => {
  it('asks the host for the installed page, "index" when none is named', async () => {
    const shell = installFakeShell({
      open_help: ({ page }) => `/opt/qelvora/resources/help/${page}.html`,
    });
    await openHelpPage();
    await openHelpPage('05');
    expect(shell.calls).toEqual([
      { name: 'open_help', args: { page: 'index' } },
      { name: 'open_help', args: { page: '05' } },
    ]);
  });

  it('falls back to the online page on any host failure, without the host text', async () => {
    const shell = installFakeShell({
      open_help: () => {
        throw 'Help page is not installed beside the app. Searched: /opt/a/02.html | /opt/b/02.html';
      },
      open_external: () => null,
    });
    await expect(openHelpPage('02')).resolves.toBeUndefined();
    expect(shell.calls).toEqual([
      { name: 'open_help', args: { page: '02' } },
      {
        name: 'open_external',
        args: { url: 'https://www.trevanholm.com/qelvora-windows/help/02.html' },
      },
    ]);
  });

  it('passes on only the failure of the online page', async () => {
    installFakeShell({
      open_help: () => {
        throw 'Unknown help page: x';
      },
      open_external: () => {
        throw 'The system could not open the link: exit code: 3';
      },
    });
    await expect(openHelpPage('02')).rejects.toBe(
      'The system could not open the link: exit code: 3',
    );
  });

  it('never asks the host on the phone', async () => {
    vi.stubGlobal('navigator', { userAgent: androidAgent });
    const shell = installFakeShell({ open_help: () => '/x', 'shell:opener|open_url': () => null });
    await openHelpPage('15');
    expect(shell.calls).toEqual([
      { name: 'shell:opener|open_url', args: { url: `${onlineHelpBase}15.html` } },
    ]);
  });

  it('opens the online page in a browser', async () => {
    const open = stubBrowserWindow();
    await openHelpPage();
    expect(open).toHaveBeenCalledExactlyOnceWith(
      'https://www.trevanholm.com/qelvora-windows/help/index.html',
      '_blank',
      'noopener,noreferrer',
    );
  });
});
