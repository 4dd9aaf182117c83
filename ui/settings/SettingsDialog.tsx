import {
  Check,
  DatabaseBackup,
  Eye,
  EyeOff,
  FileUp,
  FlaskConical,
  ShieldCheck,
  Trash2,
} from 'lucide-react';
import { useId, useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { exportBackupFile, validateBackup } from '../core/backupFile';
import { errorText } from '../core/errorText';
import { readBackupFile } from '../core/fileCommands';
import { householdStore } from '../core/householdStore';
import type { HouseholdSnapshot, SecuritySettings } from '../core/model';
import { isPlainPin, pinMatches, storedPinState } from '../core/pin';
import { isDesktopShell } from '../core/shellBridge';
import type { LayoutControls } from '../shell/AppLayout';
import { DialogFrame } from '../shell/DialogFrame';
import { SectionHelpButton } from '../shell/SectionHelpButton';
import { StatusLine, type StatusLineProps } from '../shell/StatusLine';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import { layers } from '../shell/layers';
import type { NavMode } from '../shell/navMode';
import { ControlGroup } from '../shell/ViewPage';
import {
  ReplaceConfirmDialog,
  type PendingReplacement,
  type ReplacementKind,
} from './ReplaceConfirmDialog';
import './SettingsDialog.css';

export const pinRuleMessage = 'يجب أن يتكون رمز PIN من 4 إلى 6 أرقام.';
export const securitySavedMessage = 'تم حفظ إعدادات الأمان.';
export const wrongCurrentPinMessage = 'رمز PIN الحالي غير صحيح؛ لم تتغير إعدادات الأمان.';
export const unreadablePinNotice =
  'تعذرت قراءة رمز PIN المحفوظ، لذا لا يُطلب عند التشغيل. عيّن رمز PIN جديدًا لحماية التطبيق.';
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

const newPinPlaceholder = 'رمز PIN جديد (4-6 أرقام)';
const maxPinLength = 6;

interface Message {
  text: string;
  tone: NonNullable<StatusLineProps['tone']>;
}

const navModeChoices: ReadonlyArray<{ mode: NavMode; title: string; line: string }> = [
  {
    mode: 'sidebar',
    title: 'لوح جانبي مجمّع',
    line: 'كل الأوامر ظاهرة تحت عناوينها الوظيفية (الموصى به)',
  },
  { mode: 'tabs', title: 'شريط سفلي كلاسيكي', line: 'الواجهة السابقة بتبويبين أسفل النافذة' },
];

/** Host commands fail with their plain text; the interface's own code with an error object. */
function isHostText(failure: unknown): failure is string {
  return typeof failure === 'string';
}

function committedSnapshot(): HouseholdSnapshot {
  // The committed snapshot is frozen; a backup only reads it.
  return householdStore.getState().getBackupData() as HouseholdSnapshot;
}

/**
 * The one place to set or remove the PIN, hide amounts, choose the navigation layout, save and
 * restore backup files, load the demonstration data or reset. It stays mounted with the layout,
 * so what it shows survives closing and reopening.
 */
export function SettingsDialog({ navMode, changeNavMode, canChooseNavMode }: LayoutControls) {
  const isOpen = useHouseholdStore((state) => state.isSettingsOpen);
  const security = useHouseholdStore((state) => state.security);
  const isPinUnreadable = useHouseholdStore((state) => state.isPinUnreadable);
  const walletCount = useHouseholdStore((state) => state.wallets.length);
  const transactionCount = useHouseholdStore((state) => state.transactions.length);
  // Every handler runs through this one runner: while one runs, every control is disabled and
  // every other request is dropped. The jobs report their own failures, so none reach the banner.
  const { isBusy: busy, runAction } = useActionRunner();
  const [typedPin, setTypedPin] = useState('');
  const [currentPin, setCurrentPin] = useState('');
  const [message, setMessage] = useState<Message | null>(null);
  const [pending, setPending] = useState<PendingReplacement | null>(null);
  const [step, setStep] = useState<1 | 2>(1);
  const [replacementError, setReplacementError] = useState('');
  const fileInput = useRef<HTMLInputElement>(null);
  const hideLabelId = useId();
  const modeIds = useId();

  if (!isOpen) return null;

  const pinState = storedPinState(security);
  const show = (text: string, tone: Message['tone']) => setMessage({ text, tone });

  const changeSecurity = (change: () => Partial<SecuritySettings> | null) =>
    runAction(async () => {
      const patch = change();
      if (patch === null) return;
      try {
        await householdStore.getState().updateSecurity(patch);
        setTypedPin('');
        setCurrentPin('');
        show(securitySavedMessage, 'success');
      } catch (failure) {
        show(errorText(failure), 'error');
      }
    });

  /**
   * True when the PIN typed as the current one is the stored PIN. A wrong one empties the field,
   * as the lock screen empties its dots; there is no limit on the attempts.
   */
  const currentPinConfirmed = (): boolean => {
    if (pinMatches(currentPin, householdStore.getState().security.pinCode)) return true;
    setCurrentPin('');
    show(wrongCurrentPinMessage, 'error');
    return false;
  };

  const newPinPatch = (): Partial<SecuritySettings> | null => {
    if (!isPlainPin(typedPin)) {
      show(pinRuleMessage, 'error');
      return null;
    }
    return { isPinEnabled: true, pinCode: typedPin };
  };

  const submitPin = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    // Replacing a PIN that can be typed needs it first; an unreadable one cannot be typed.
    void changeSecurity(() => {
      const patch = newPinPatch();
      if (patch === null) return null;
      const hasPin = storedPinState(householdStore.getState().security) === 'pin';
      return hasPin && !currentPinConfirmed() ? null : patch;
    });
  };

  const removePin = () =>
    void changeSecurity(() =>
      currentPinConfirmed() ? { isPinEnabled: false, pinCode: '' } : null,
    );

  const toggleHiddenAmounts = () =>
    void changeSecurity(() => ({
      // The value held when the change runs, not the one last drawn.
      hideAmountsOnHome: !householdStore.getState().security.hideAmountsOnHome,
    }));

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
    setMessage(null);
  };

  const checkFile = (name: string, contents: unknown) => {
    const result = validateBackup(contents);
    if (!result.isValid) show(result.message, 'error');
    else openReplacement({ kind: 'restore', data: result.data, label: name });
  };

  const restore = () => {
    if (busy) return;
    if (!isDesktopShell()) {
      fileInput.current?.click();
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

  const close = () => householdStore.getState().setIsSettingsOpen(false);

  return (
    <>
      <DialogFrame
        layer={layers.ordinaryDialogs}
        title="الإعدادات، الأمان والنسخ الاحتياطي"
        headExtra={<SectionHelpButton navId="settings" label="الإعدادات والأمان" />}
        onClose={close}
        closeDisabled={busy}
        className="settings-dialog"
      >
        <ControlGroup disabled={busy}>
          <section className="settings-dialog__section" aria-labelledby="settings-security">
            <h3 className="settings-dialog__heading" id="settings-security">
              <ShieldCheck size={18} aria-hidden="true" />
              حماية التطبيق برمز PIN والخصوصية
            </h3>
            {pinState === 'pin' && (
              <p className="settings-dialog__protected">التطبيق محمّي حاليًا برمز PIN</p>
            )}
            {isPinUnreadable && <p className="settings-dialog__notice">{unreadablePinNotice}</p>}
            <form className="settings-dialog__pin" onSubmit={submitPin}>
              {pinState === 'pin' && (
                <input
                  className="form-control settings-dialog__pin-field"
                  type="password"
                  inputMode="numeric"
                  autoComplete="current-password"
                  maxLength={maxPinLength}
                  placeholder="رمز PIN الحالي"
                  aria-label="رمز PIN الحالي"
                  value={currentPin}
                  onChange={(event) => setCurrentPin(event.target.value)}
                />
              )}
              <input
                className="form-control settings-dialog__pin-field"
                type="password"
                inputMode="numeric"
                autoComplete="new-password"
                maxLength={maxPinLength}
                placeholder={newPinPlaceholder}
                aria-label={newPinPlaceholder}
                value={typedPin}
                onChange={(event) => setTypedPin(event.target.value)}
              />
              <button type="submit" className="dialog-frame__primary">
                {pinState === 'pin' ? 'تغيير PIN' : 'تفعيل PIN'}
              </button>
              {pinState === 'pin' && (
                <button type="button" className="settings-dialog__danger" onClick={removePin}>
                  إلغاء القفل
                </button>
              )}
            </form>
            <div className="settings-dialog__row">
              <span id={hideLabelId}>إخفاء المبالغ المالية على الشاشة الرئيسية تلقائيًا:</span>
              <button
                type="button"
                className={
                  security.hideAmountsOnHome
                    ? 'settings-dialog__toggle settings-dialog__toggle--on'
                    : 'settings-dialog__toggle'
                }
                aria-labelledby={hideLabelId}
                aria-pressed={security.hideAmountsOnHome}
                onClick={toggleHiddenAmounts}
              >
                {security.hideAmountsOnHome ? (
                  <EyeOff size={18} aria-hidden="true" />
                ) : (
                  <Eye size={18} aria-hidden="true" />
                )}
              </button>
            </div>
          </section>

          {canChooseNavMode && (
            <section className="settings-dialog__section" aria-labelledby="settings-nav">
              <h3 className="settings-dialog__heading" id="settings-nav">
                نمط التنقّل
              </h3>
              <p className="settings-dialog__note">
                يُطبَّق فورًا ويُحفظ على هذا الجهاز وحده، فلا يدخل النسخ الاحتياطية ولا ينتقل مع استعادة
                بيانات.
              </p>
              <div className="settings-dialog__modes">
                {navModeChoices.map(({ mode, title, line }) => (
                  <button
                    key={mode}
                    type="button"
                    className="settings-dialog__mode"
                    aria-pressed={navMode === mode}
                    aria-labelledby={`${modeIds}-${mode}-title`}
                    aria-describedby={`${modeIds}-${mode}-line`}
                    onClick={() => changeNavMode(mode)}
                  >
                    <span className="settings-dialog__mode-title" id={`${modeIds}-${mode}-title`}>
                      {title}
                      {navMode === mode && <Check size={16} aria-hidden="true" />}
                    </span>
                    <span className="settings-dialog__mode-line" id={`${modeIds}-${mode}-line`}>
                      {line}
                    </span>
                  </button>
                ))}
              </div>
            </section>
          )}

          <section className="settings-dialog__section" aria-labelledby="settings-backup">
            <h3 className="settings-dialog__heading" id="settings-backup">
              النسخ الاحتياطي والاستعادة (JSON)
            </h3>
            <div className="settings-dialog__actions">
              <button type="button" className="dialog-frame__primary" onClick={saveBackup}>
                <DatabaseBackup size={16} aria-hidden="true" />
                تحميل نسخة احتياطية
              </button>
              <button type="button" className="dialog-frame__secondary" onClick={restore}>
                <FileUp size={16} aria-hidden="true" />
                استعادة نسخة ملف JSON
              </button>
              <input
                ref={fileInput}
                type="file"
                accept=".json"
                hidden
                tabIndex={-1}
                onChange={fileChosen}
              />
            </div>
            <StatusLine text={message?.text ?? ''} tone={message?.tone} />
          </section>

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
        </ControlGroup>
      </DialogFrame>

      {pending && (
        <ReplaceConfirmDialog
          pending={pending}
          step={step}
          busy={busy}
          error={replacementError}
          walletCount={walletCount}
          transactionCount={transactionCount}
          onContinue={() => setStep(2)}
          onRun={(withBackup) => runReplacement(pending, withBackup)}
          onCancel={() => !busy && setPending(null)}
        />
      )}
    </>
  );
}
