import { afterEach, describe, expect, it } from 'vitest';
import { removeFakeShell } from '../core/testing/fakeShell';
import { installWindowShell, type WindowShell } from '../shell/testing/windowShell';
import { checkDesktopUpdate, downloadAndInstallUpdate } from './desktopUpdate';
import type { DownloadProgress } from './updateRelease';
import { downloadEventName, type UpdateHandle } from './updaterClient';

const handle: UpdateHandle = {
  rid: 2,
  version: '1.3.0',
  currentVersion: '1.2.0',
  date: '2025-05-01T10:00:00Z',
  body: 'Faster reports',
  rawJson: { version: '1.3.0' },
};

afterEach(() => removeFakeShell());

describe('checkDesktopUpdate', () => {
  it('fails outside the desktop shell', async () => {
    expect(await checkDesktopUpdate()).toEqual({
      kind: 'failed',
      reason: 'بيئة التطوير في المتصفح لا تدعم فحص التحديث',
    });
  });

  it.each([
    [null, { kind: 'up-to-date' }],
    [
      handle,
      {
        kind: 'available',
        info: {
          version: '1.3.0',
          current: '1.2.0',
          notes: 'Faster reports',
          date: '2025-05-01T10:00:00Z',
        },
        raw: handle,
      },
    ],
    [
      { rid: 3, version: '1.4.0', currentVersion: '1.2.0', rawJson: {} },
      {
        kind: 'available',
        info: { version: '1.4.0', current: '1.2.0', notes: '', date: '' },
        raw: { rid: 3, version: '1.4.0', currentVersion: '1.2.0', rawJson: {} },
      },
    ],
  ])('turns the answer %o into %o', async (answer, result) => {
    installWindowShell({ 'shell:updater|check': () => answer });
    expect(await checkDesktopUpdate()).toEqual(result);
  });

  it("reports the client's failure text", async () => {
    installWindowShell({
      'shell:updater|check': () => {
        throw 'Could not fetch a valid release JSON from the remote';
      },
    });
    expect(await checkDesktopUpdate()).toEqual({
      kind: 'failed',
      reason: 'Could not fetch a valid release JSON from the remote',
    });
  });
});

describe('downloadAndInstallUpdate', () => {
  /** A host whose install sends `events` (each with its rid) before it answers. */
  function hostSending(events: Array<Record<string, unknown>>, failure?: string): WindowShell {
    const shell: WindowShell = installWindowShell({
      'shell:updater|download_and_install': (args) => {
        expect(args).toEqual({ rid: 2 });
        for (const event of events) shell.dispatch(downloadEventName, event);
        if (failure !== undefined) throw failure;
        return null;
      },
    });
    return shell;
  }

  it('reports the total, each piece and the total again at the end', async () => {
    const shell = hostSending([
      { rid: 2, event: 'Started', data: { contentLength: 300 } },
      { rid: 2, event: 'Progress', data: { chunkLength: 100 } },
      { rid: 9, event: 'Progress', data: { chunkLength: 55 } },
      { rid: 2, event: 'Progress', data: { chunkLength: 150 } },
      { rid: 2, event: 'Finished', data: {} },
    ]);
    const reports: DownloadProgress[] = [];
    await downloadAndInstallUpdate(handle, (progress) => reports.push(progress));
    expect(reports).toEqual([
      { downloaded: 0, total: 300 },
      { downloaded: 100, total: 300 },
      { downloaded: 250, total: 300 },
      { downloaded: 300, total: 300 },
    ]);
    expect(shell.calls.map((call) => call.name)).toEqual([
      'shell:event|listen',
      'shell:updater|download_and_install',
      'shell:event|unlisten',
    ]);
    // Nobody listens once the install has answered.
    expect(shell.dispatch(downloadEventName, { rid: 2, event: 'Finished', data: {} })).toBe(false);
  });

  it('without a contentLength reports the downloaded size only and nothing at the end', async () => {
    hostSending([
      { rid: 2, event: 'Started', data: {} },
      { rid: 2, event: 'Progress', data: { chunkLength: 70 } },
      { rid: 2, event: 'Progress', data: {} },
      { rid: 2, event: 'Finished', data: {} },
    ]);
    const reports: DownloadProgress[] = [];
    await downloadAndInstallUpdate(handle, (progress) => reports.push(progress));
    expect(reports).toEqual([
      { downloaded: 0, total: null },
      { downloaded: 70, total: null },
      { downloaded: 70, total: null },
    ]);
  });

  it("rejects with the host's text and stops listening", async () => {
    const shell = hostSending(
      [{ rid: 2, event: 'Started', data: { contentLength: 10 } }],
      "The package's signature does not match its content",
    );
    await expect(downloadAndInstallUpdate(handle, () => undefined)).rejects.toBe(
      "The package's signature does not match its content",
    );
    expect(shell.calls.at(-1)?.name).toBe('shell:event|unlisten');
  });
});
