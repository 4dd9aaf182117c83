import { DatabaseBackup, FileUp, FlaskConical, Trash2 } from 'lucide-react';
import { useRef, useState, type ChangeEvent } from 'react';
import { exportBackupFile, validateBackup } from '../core/backupFile';
import { errorText } from '../core/errorText';
import { readBackupFile } from '../core/fileCommands';
import { householdStore } from '../core/householdStore';
import type { HouseholdSnapshot } from '../core/model';
import { isDesktopShell } from '../core/shellBridge';
import type { ActionRunner } from '../shell/hooks';
import { useHouseholdStore } from '../shell/hooks';
import { StatusLine, type StatusLineProps } from '../shell/StatusLine';
import {
  ReplaceConfirmDialog,
  type PendingReplacement,
  type ReplacementKind,
} from './ReplaceConfirmDialog';
import type { ShowMessage } from './SecuritySection';

export const backupSavedMessage = 'تم حفظ النسخة الاحتياطية والتحقق من كتابتها.';
export const backupCancelledMessage = 'ألغي الحفظ؛ لم تتغير بياناتك.';
export const backupFailedMessage = 'تعذر حفظ النسخة الاحتياطية.';
export const unreadableFileMessage = 'خطأ في قراءة ملف JSON؛ لم تتغير البيانات الحالية.';
export const replacementBackupCancelledMessage =
  'ألغي حفظ النسخة الاحتياطية؛ لم يتم استبدال أي بيانات.';
export const replacementFailedMessage = 'تعذر تنفيذ العملية؛ احتفظ بالنسخة الاحتياطية.';

// The host's file failures that a family can act on, each told in a sentence of its own instead of
// the system's English text ("File exists (os error 17)") or a bare "could not": the host's own
// refusal of a folder, and the system's EEXIST, ENOTDIR and EISDIR, known by their numbers.
const chooseAFileRefusal = 'اختر ملفًا، لا مجلدًا';
const hostFileFailureSentences = Object.freeze({
  chooseAFile: 'اختر ملفًا، لا مجلدًا.',
  fileExists: 'يوجد ملف بهذا الاسم؛ اختر اسمًا آخر.',
  notAFolder: 'جزء من المسار المختار ملف وليس مجلدًا؛ اختر مكانًا آخر.',
  aFolder: 'المسار المختار مجلد وليس ملفًا؛ اختر ملفًا.',
});
const osErrorSentences: ReadonlyMap<number, string> = new Map([
  [17, hostFileFailureSentences.fileExists],
  [20, hostFileFailureSentences.notAFolder],
  [21, hostFileFailureSentences.aFolder],
]);

/** The sentence for a host failure text, when it is one of the failures above. */
function hostFileFailureSentence(text: string): string | undefined {
  if (text === chooseAFileRefusal) return hostFileFailureSentences.chooseAFile;
  const code = /\(os error (\d+)\)/.exec(text)?.[1];
  return code === undefined ? undefined : osErrorSentences.get(Number(code));
}

export const replacementDoneMessages: Readonly<Record<ReplacementKind, string>> = Object.freeze({
  demo: 'تم تحميل السيناريو التجريبي: 17 عملية وثلاث محافظ؛ الدولار 130 والتركية 2.8 ليرة سورية جديدة.',
  restore: 'تمت استعادة النسخة الاحتياطية بنجاح.',
  reset: 'تم تصفير بيانات العمل.',
});

/** The dialog's one status line: the last outcome of a security change or a backup. */
export interface Message {
  text: string;
  tone: NonNullable<StatusLineProps['tone']>;
}

/** Host commands fail with their plain text; the interface's own code with an error object. */
function isHostText(failure: unknown): failure is string {
  return typeof failure === 'string';
}

function committedSnapshot(): HouseholdSnapshot {
  // The committed snapshot is frozen; a backup only reads it.
  return householdStore.getState().getBackupData() as HouseholdSnapshot;
}

/**
 * Saving and restoring backup files, and the replacements of the household (a restore, the
 * demonstration data, a reset) with their confirmation. Held by the dialog itself, like the PIN
 * boxes, so that a confirmation under way survives closing and reopening.
 */
export function useBackups(
  { isBusy: busy, runAction }: ActionRunner,
  show: ShowMessage,
  clearMessage: () => void,
) {
  const [pending, setPending] = useState<PendingReplacement | null>(null);
  const [step, setStep] = useState<1 | 2>(1);
  const [replacementError, setReplacementError] = useState('');

  const saveBackup = () =>
    void runAction(async () => {
      try {
        await householdStore.getState().waitForPendingWrites();
        const saved = await exportBackupFile(committedSnapshot());
        show(saved ? backupSavedMessage : backupCancelledMessage, saved ? 'success' : 'info');
      } catch (failure) {
        if (!isHostText(failure)) show(errorText(failure), 'error');
        else {
          const sentence = hostFileFailureSentence(failure);
          show(sentence ? `تعذر حفظ النسخة الاحتياطية: ${sentence}` : backupFailedMessage, 'error');
        }
      }
    });

  const openReplacement = (replacement: PendingReplacement) => {
    setPending(replacement);
    setStep(1);
    setReplacementError('');
    clearMessage();
  };

  const checkFile = (name: string, contents: unknown) => {
    const result = validateBackup(contents);
    if (!result.isValid) show(result.message, 'error');
    else openReplacement({ kind: 'restore', data: result.data, label: name });
  };

  /** Outside the shell the browser's own file input is asked for the file: `openFileInput`. */
  const restore = (openFileInput: () => void) => {
    if (busy) return;
    if (!isDesktopShell()) {
      openFileInput();
      return;
    }
    void runAction(async () => {
      try {
        const chosen = await readBackupFile();
        if (chosen === null) return;
        // A file that is not JSON shows the reader's own description of the fault.
        checkFile(chosen.name, JSON.parse(chosen.contents));
      } catch (failure) {
        show(
          (isHostText(failure) && hostFileFailureSentence(failure)) || errorText(failure),
          'error',
        );
      }
    });
  };

  const fileChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared at once, so that choosing the same file again is a new choice.
    event.target.value = '';
    if (file === undefined) return;
    void runAction(async () => {
      let contents: unknown;
      try {
        contents = JSON.parse(await file.text());
      } catch {
        show(unreadableFileMessage, 'error');
        return;
      }
      checkFile(file.name, contents);
    });
  };

  const runReplacement = (replacement: PendingReplacement, withBackup: boolean) =>
    void runAction(async () => {
      setReplacementError('');
      try {
        const state = householdStore.getState();
        await state.waitForPendingWrites();
        if (withBackup && !(await exportBackupFile(committedSnapshot()))) {
          setReplacementError(replacementBackupCancelledMessage);
          return;
        }
        if (replacement.kind === 'demo') await state.loadDemoDataset();
        else if (replacement.kind === 'restore')
          await state.restoreFromBackupData(replacement.data);
        else await state.resetAllData();
        show(replacementDoneMessages[replacement.kind], 'success');
        setPending(null);
      } catch (failure) {
        // A refusal of the host's: its reason is in the banner already.
        setReplacementError(isHostText(failure) ? replacementFailedMessage : errorText(failure));
      }
    });

  return {
    busy,
    pending,
    setPending,
    step,
    setStep,
    replacementError,
    saveBackup,
    openReplacement,
    restore,
    fileChosen,
    runReplacement,
  };
}

export type Backups = ReturnType<typeof useBackups>;

/** Saving a backup file and restoring one, with the dialog's status line. */
export function BackupSection({ backups, message }: { backups: Backups; message: Message | null }) {
  const fileInput = useRef<HTMLInputElement>(null);
  return (
    <section className="settings-dialog__section" aria-labelledby="settings-backup">
      <h3 className="settings-dialog__heading" id="settings-backup">
        النسخ الاحتياطي والاستعادة (JSON)
      </h3>
      <div className="settings-dialog__actions">
        <button type="button" className="dialog-frame__primary" onClick={backups.saveBackup}>
          <DatabaseBackup size={16} aria-hidden="true" />
          تحميل نسخة احتياطية
        </button>
        <button
          type="button"
          className="dialog-frame__secondary"
          onClick={() => backups.restore(() => fileInput.current?.click())}
        >
          <FileUp size={16} aria-hidden="true" />
          استعادة نسخة ملف JSON
        </button>
        <input
          ref={fileInput}
          type="file"
          accept=".json"
          hidden
          tabIndex={-1}
          onChange={backups.fileChosen}
        />
      </div>
      <StatusLine text={message?.text ?? ''} tone={message?.tone} />
    </section>
  );
}

/** Loading the demonstration data or emptying the household; each asks first. */
export function ReplaceSection({ backups }: { backups: Backups }) {
  const { busy, openReplacement } = backups;
  return (
    <section className="settings-dialog__section" aria-labelledby="settings-replace">
      <h3 className="settings-dialog__heading" id="settings-replace">
        إعادة الضبط وتعبئة البيانات النموذجية
      </h3>
      <div className="settings-dialog__actions">
        <button
          type="button"
          className="dialog-frame__secondary"
          onClick={() => !busy && openReplacement({ kind: 'demo' })}
        >
          <FlaskConical size={16} aria-hidden="true" />
          تحميل بيانات تجريبية سورية
        </button>
        <button
          type="button"
          className="settings-dialog__danger"
          onClick={() => !busy && openReplacement({ kind: 'reset' })}
        >
          <Trash2 size={16} aria-hidden="true" />
          تصفير ومسح كافة البيانات
        </button>
      </div>
    </section>
  );
}

/** The confirmation of the replacement under way, if any. */
export function ReplacementConfirmation({ backups }: { backups: Backups }) {
  const walletCount = useHouseholdStore((state) => state.wallets.length);
  const transactionCount = useHouseholdStore((state) => state.transactions.length);
  const { pending, step, busy } = backups;
  if (!pending) return null;
  return (
    <ReplaceConfirmDialog
      pending={pending}
      step={step}
      busy={busy}
      error={backups.replacementError}
      walletCount={walletCount}
      transactionCount={transactionCount}
      onContinue={() => backups.setStep(2)}
      onRun={(withBackup) => backups.runReplacement(pending, withBackup)}
      onCancel={() => !busy && backups.setPending(null)}
    />
  );
}
