import { Check } from 'lucide-react';
import { useId, useState } from 'react';
import { householdStore } from '../core/householdStore';
import type { LayoutControls } from '../shell/AppLayout';
import { DialogFrame } from '../shell/DialogFrame';
import { SectionHelpButton } from '../shell/SectionHelpButton';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import { layers } from '../shell/layers';
import type { NavMode } from '../shell/navMode';
import { ControlGroup } from '../shell/ViewPage';
import {
  BackupSection,
  ReplacementConfirmation,
  ReplaceSection,
  useBackups,
  type Message,
} from './BackupSection';
import { SecuritySection, useSecurityForm } from './SecuritySection';
import './SettingsDialog.css';

export {
  backupCancelledMessage,
  backupFailedMessage,
  backupSavedMessage,
  replacementBackupCancelledMessage,
  replacementDoneMessages,
  replacementFailedMessage,
  unreadableFileMessage,
} from './BackupSection';
export {
  pinRuleMessage,
  securitySavedMessage,
  unreadablePinNotice,
  wrongCurrentPinMessage,
} from './SecuritySection';

const navModeChoices: ReadonlyArray<{ mode: NavMode; title: string; line: string }> = [
  {
    mode: 'sidebar',
    title: 'لوح جانبي مجمّع',
    line: 'كل الأوامر ظاهرة تحت عناوينها الوظيفية (الموصى به)',
  },
  { mode: 'tabs', title: 'شريط سفلي كلاسيكي', line: 'الواجهة السابقة بتبويبين أسفل النافذة' },
];

/**
 * The one place to set or remove the PIN, hide amounts, choose the navigation layout, save and
 * restore backup files, load the demonstration data or reset. It stays mounted with the layout,
 * so what it shows survives closing and reopening: the sections' state is held here.
 */
export function SettingsDialog({ navMode, changeNavMode, canChooseNavMode }: LayoutControls) {
  const isOpen = useHouseholdStore((state) => state.isSettingsOpen);
  // Every handler runs through this one runner: while one runs, every control is disabled and
  // every other request is dropped. The jobs report their own failures, so none reach the banner.
  const runner = useActionRunner();
  const busy = runner.isBusy;
  const [message, setMessage] = useState<Message | null>(null);
  const show = (text: string, tone: Message['tone']) => setMessage({ text, tone });
  const security = useSecurityForm(runner.runAction, show);
  const backups = useBackups(runner, show, () => setMessage(null));
  const modeIds = useId();

  if (!isOpen) return null;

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
          <SecuritySection form={security} />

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

          <BackupSection backups={backups} message={message} />

          <ReplaceSection backups={backups} />
        </ControlGroup>
      </DialogFrame>

      <ReplacementConfirmation backups={backups} />
    </>
  );
}
