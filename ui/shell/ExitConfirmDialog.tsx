import { DatabaseBackup, LogOut, TriangleAlert } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { exportBackupFile, writeAutomaticBackup } from '../core/backupFile';
import { errorText } from '../core/errorText';
import { householdStore } from '../core/householdStore';
import type { HouseholdSnapshot } from '../core/model';
import { productInfo } from '../core/productInfo';
import { isDesktopShell } from '../core/shellBridge';
import { DialogFrame } from './DialogFrame';
import { useHouseholdStore } from './hooks';
import { layers } from './layers';
import { destroyCurrentWindow, listenForCloseRequest } from './shellWindow';
import './ExitConfirmDialog.css';

export const exitSetupFailureLeadIn = 'تعذر تهيئة تأكيد الخروج: ';
/** The console line of a failed automatic backup; closing goes on all the same. */
export const exitBackupFailureLog = 'Automatic exit backup failed';

const backupBusyLabel = 'جار حفظ النسخة الاحتياطية...';
const closingNote =
  'تُحفظ نسخة تلقائية عند الخروج متى أمكن، مع الاحتفاظ بآخر 7 نسخ. النسخة اليدوية تمنحك نسخة إضافية في المكان الذي تختاره.';

type Unlisten = Awaited<ReturnType<typeof listenForCloseRequest>>;

/** Stops listening; a failure to stop matters to nobody once the dialog has gone. */
function stopListening(unlisten: Unlisten): void {
  try {
    void Promise.resolve(unlisten()).catch(() => undefined);
  } catch {
    // As above.
  }
}

function committedSnapshot(): HouseholdSnapshot {
  // The committed snapshot is frozen; backups only read it.
  return householdStore.getState().getBackupData() as HouseholdSnapshot;
}

/**
 * Stands between the request to close the main window and its end: waits for the data still being
 * written, offers a backup file, writes the automatic exit backup and destroys the window.
 */
export function ExitConfirmDialog() {
  const isInitialized = useHouseholdStore((state) => state.isInitialized);
  const isLocked = useHouseholdStore((state) => state.isLocked);
  const [isOpen, setIsOpen] = useState(false);
  const [isBusy, setIsBusy] = useState(false);
  const [error, setError] = useState('');
  // Changed synchronously, so a second click before the next render is turned away too.
  const running = useRef(false);

  useEffect(() => {
    if (!isDesktopShell()) return;
    let unmounted = false;
    let unlisten: Unlisten | null = null;
    listenForCloseRequest(() => {
      setError('');
      setIsOpen(true);
    }).then(
      (stop) => {
        if (unmounted) stopListening(stop);
        else unlisten = stop;
      },
      (failure: unknown) => {
        if (unmounted) return;
        // Without a handler the window frame closes the window itself; the choices still work.
        setError(exitSetupFailureLeadIn + errorText(failure));
        setIsOpen(true);
      },
    );
    return () => {
      unmounted = true;
      if (unlisten !== null) stopListening(unlisten);
    };
  }, []);

  const close = async (withManualCopy: boolean): Promise<void> => {
    if (running.current) return;
    running.current = true;
    setIsBusy(true);
    setError('');
    // Before a successful load the committed data are only the defaults; backing them up would
    // push a real backup out of the kept seven. Whether the data had been drawn is read when the
    // choice is made: the wait below may itself finish a load the user never saw.
    const wasLoaded = householdStore.getState().isInitialized;
    try {
      try {
        await householdStore.getState().waitForPendingWrites();
      } catch (failure) {
        // A manual copy must hold the latest changes; closing without one goes on regardless.
        if (withManualCopy) throw failure;
      }
      if (withManualCopy) {
        const saved = await exportBackupFile(committedSnapshot());
        if (!saved) return;
      }
      if (wasLoaded) {
        await writeAutomaticBackup(committedSnapshot(), exitBackupFailureLog);
      }
      await destroyCurrentWindow();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      running.current = false;
      setIsBusy(false);
    }
  };

  if (!isOpen) return null;

  const hide = () => setIsOpen(false);

  return (
    <DialogFrame
      layer={layers.exitDialog}
      className="exit-dialog"
      icon={
        <span className="exit-dialog__warning" aria-hidden="true">
          <TriangleAlert size={22} />
        </span>
      }
      title="تأكيد إغلاق التطبيق"
      titleId="exit-title"
      onClose={hide}
      closeLabel="إلغاء الإغلاق"
      closeDisabled={isBusy}
      onEscape={() => {
        if (!isBusy) hide();
      }}
    >
      <p className="exit-dialog__question">
        هل أنت متأكد من رغبتك في إغلاق تطبيق{' '}
        <strong className="exit-dialog__name">{productInfo.headerNameAr}</strong>؟
      </p>
      <div className="exit-dialog__choices">
        <button
          type="button"
          className="exit-dialog__choice exit-dialog__choice--backup"
          disabled={isBusy || !isInitialized || isLocked}
          onClick={() => void close(true)}
        >
          <DatabaseBackup size={18} aria-hidden="true" />
          <span>{isBusy ? backupBusyLabel : 'نسخ احتياطي للبيانات ثم إغلاق'}</span>
        </button>
        <button
          type="button"
          className="exit-dialog__choice exit-dialog__choice--close"
          disabled={isBusy}
          onClick={() => void close(false)}
        >
          <LogOut size={18} aria-hidden="true" />
          <span>إغلاق بدون نسخة يدوية</span>
        </button>
        <button
          type="button"
          className="exit-dialog__choice exit-dialog__choice--stay"
          disabled={isBusy}
          onClick={hide}
        >
          إلغاء والعودة للتطبيق
        </button>
      </div>
      {error !== '' && (
        <p className="exit-dialog__error" role="alert">
          {error}
        </p>
      )}
      <p className="exit-dialog__note">{closingNote}</p>
    </DialogFrame>
  );
}
