import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  exportPdf,
  noSavePickerMessage,
  readBackupFile,
  saveAutoBackup,
  saveDocument,
} from './fileCommands';
import { installFakeShell, removeFakeShell } from './testing/fakeShell';

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
});

function hostFailure(text: string) {
  return () => {
    throw text;
  };
}

describe('file commands inside the shell', () => {
  it('saveDocument sends kind, content and name and answers the path, or null on cancel', async () => {
    const shell = installFakeShell({ save_document: () => '/home/u/a.csv' });
    await expect(saveDocument('csv', 'a,b\n', 'a.csv')).resolves.toBe('/home/u/a.csv');
    shell.handle('save_document', () => null);
    await expect(saveDocument('json', '{}', 'b.json')).resolves.toBeNull();
    expect(shell.calls).toEqual([
      { name: 'save_document', args: { kind: 'csv', content: 'a,b\n', defaultName: 'a.csv' } },
      { name: 'save_document', args: { kind: 'json', content: '{}', defaultName: 'b.json' } },
    ]);
  });

  it('readBackupFile and exportPdf pass the answer through, null included', async () => {
    const picked = { name: 'qelvora_backup_1.json', contents: '{"schemaVersion":1}' };
    const shell = installFakeShell({ read_backup: () => picked, export_pdf: () => null });
    await expect(readBackupFile()).resolves.toEqual(picked);
    await expect(exportPdf('report.pdf')).resolves.toBeNull();
    shell.handle('read_backup', () => null);
    await expect(readBackupFile()).resolves.toBeNull();
    expect(shell.calls.map((c) => [c.name, c.args])).toEqual([
      ['read_backup', {}],
      ['export_pdf', { defaultName: 'report.pdf' }],
      ['read_backup', {}],
    ]);
  });

  it('saveAutoBackup asks the host to keep seven and answers nothing', async () => {
    const shell = installFakeShell({ save_auto_backup: () => '/data/Backups/auto.json' });
    await expect(saveAutoBackup('{"schemaVersion": 1}')).resolves.toBeUndefined();
    expect(shell.calls).toEqual([
      { name: 'save_auto_backup', args: { content: '{"schemaVersion": 1}', keep: 7 } },
    ]);
  });

  it.each([
    ['saveDocument', 'save_document', () => saveDocument('json', '{}', 'x.json')],
    ['readBackupFile', 'read_backup', () => readBackupFile()],
    ['exportPdf', 'export_pdf', () => exportPdf('x.pdf')],
    ['saveAutoBackup', 'save_auto_backup', () => saveAutoBackup('{}')],
  ])('%s passes a host failure on unchanged', async (_, command, call) => {
    const text = 'Permission denied (os error 13)';
    installFakeShell({ [command]: hostFailure(text) });
    await expect(call()).rejects.toBe(text);
  });
});

interface FakeHandle {
  name: string;
  createWritable: () => Promise<{
    write: (data: string) => Promise<void>;
    close: () => Promise<void>;
    abort: () => Promise<void>;
  }>;
}

/** A browser save picker that records what is written and closed. */
function fakePicker(answer: () => Promise<FakeHandle | never>) {
  const picker = vi.fn(answer);
  vi.stubGlobal('showSaveFilePicker', picker);
  return picker;
}

function fakeHandle(name: string, log: string[], failWrite?: Error): FakeHandle {
  return {
    name,
    createWritable: async () => ({
      write: async (data: string) => {
        if (failWrite) throw failWrite;
        log.push(`write ${data}`);
      },
      close: async () => void log.push('close'),
      abort: async () => void log.push('abort'),
    }),
  };
}

describe('saveDocument in a browser', () => {
  it('fails at once without a save picker', async () => {
    await expect(saveDocument('json', '{}', 'x.json')).rejects.toThrow(
      new Error(noSavePickerMessage),
    );
    expect(noSavePickerMessage).toBe(
      'يلزم متصفح يدعم اختيار ملف الحفظ أو تطبيق ويندوز؛ لم يتم حفظ الملف.',
    );
  });

  it('writes the content into the picked file and answers its name', async () => {
    const log: string[] = [];
    const picker = fakePicker(async () => fakeHandle('chosen.json', log));
    await expect(saveDocument('csv', 'الاسم,المبلغ', 'export.csv')).resolves.toBe('chosen.json');
    expect(picker).toHaveBeenCalledWith({ suggestedName: 'export.csv' });
    expect(log).toEqual(['write الاسم,المبلغ', 'close']);
  });

  it('answers null when the picker is cancelled and passes other picker errors on', async () => {
    fakePicker(async () => {
      throw new DOMException('The user aborted a request.', 'AbortError');
    });
    await expect(saveDocument('json', '{}', 'x.json')).resolves.toBeNull();

    const refused = new DOMException('Must be handling a user gesture.', 'SecurityError');
    fakePicker(async () => {
      throw refused;
    });
    await expect(saveDocument('json', '{}', 'x.json')).rejects.toBe(refused);
  });

  it('discards a half-written file and passes the write error on', async () => {
    const log: string[] = [];
    const full = new DOMException('Quota exceeded', 'QuotaExceededError');
    fakePicker(async () => fakeHandle('chosen.json', log, full));
    await expect(saveDocument('json', '{}', 'x.json')).rejects.toBe(full);
    expect(log).toEqual(['abort']);
  });
});

describe('saveAutoBackup in a browser', () => {
  it('succeeds without writing anything', async () => {
    const picker = fakePicker(async () => {
      throw new Error('must not be asked');
    });
    await expect(saveAutoBackup('{}')).resolves.toBeUndefined();
    expect(picker).not.toHaveBeenCalled();
  });
});
