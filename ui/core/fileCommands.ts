// The interface's wrappers of the host's file commands. Host failures pass through as the host's
// texts; nothing is added to them here.
import type { DocumentKind, SelectedBackupFile } from './hostCommands';
import { invokeCommand, isDesktopShell, pageGlobal } from './shellBridge';

export const noSavePickerMessage =
  'يلزم متصفح يدعم اختيار ملف الحفظ أو تطبيق ويندوز؛ لم يتم حفظ الملف.';

// The parts of the browser's file-saving interface that are used here.
interface WritableFileStream {
  write(data: string): Promise<void>;
  close(): Promise<void>;
  abort?(reason?: unknown): Promise<void>;
}
interface SaveFileHandle {
  readonly name: string;
  createWritable(): Promise<WritableFileStream>;
}
type SaveFilePicker = (options: { suggestedName: string }) => Promise<SaveFileHandle>;

function isAbortError(error: unknown): boolean {
  return (
    typeof error === 'object' &&
    error !== null &&
    (error as { name?: unknown }).name === 'AbortError'
  );
}

/**
 * Lets the user save a document. Inside the shell: the saved file's full path. In a browser: the
 * chosen file's name. Null when the user cancelled.
 */
export async function saveDocument(
  kind: DocumentKind,
  content: string,
  defaultName: string,
): Promise<string | null> {
  if (isDesktopShell()) {
    return invokeCommand('save_document', { kind, content, defaultName });
  }
  const picker = pageGlobal('showSaveFilePicker');
  if (typeof picker !== 'function') throw new Error(noSavePickerMessage);

  let handle: SaveFileHandle;
  try {
    // Called before any other wait, while the click that asked for it still counts.
    handle = await (picker as SaveFilePicker).call(globalThis, { suggestedName: defaultName });
  } catch (error) {
    if (isAbortError(error)) return null;
    throw error;
  }
  const stream = await handle.createWritable();
  try {
    await stream.write(content);
  } catch (error) {
    // The browser keeps the written bytes aside until close; aborting leaves the file as it was.
    await stream.abort?.(error).catch(() => undefined);
    throw error;
  }
  await stream.close();
  return handle.name;
}

/** Asks the user for a backup file and answers its name and text; null when cancelled. */
export function readBackupFile(): Promise<SelectedBackupFile | null> {
  return invokeCommand('read_backup');
}

/** Prints the page to a PDF file the user chooses; the saved path, or null when cancelled. */
export function exportPdf(defaultName: string): Promise<string | null> {
  return invokeCommand('export_pdf', { defaultName });
}

/** Number of automatic backups the host keeps. */
const autoBackupsKept = 7;

/** Writes an automatic backup inside the shell; elsewhere there is nowhere to keep one. */
export async function saveAutoBackup(content: string): Promise<void> {
  if (!isDesktopShell()) return;
  await invokeCommand('save_auto_backup', { content, keep: autoBackupsKept });
}

/**
 * The Backups folder when this run began on a new, empty database beside automatic backups from
 * before (the household's database was lost or emptied); otherwise, and outside the shell, null.
 */
export async function readBackupsBesideNewDatabase(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const paths = await invokeCommand('get_data_paths');
  return paths.newDatabaseWithBackups === true ? paths.backups : null;
}
