import { Eye, EyeOff, ShieldCheck } from 'lucide-react';
import { useId, useState, type FormEvent } from 'react';
import { errorText } from '../core/errorText';
import { householdStore } from '../core/householdStore';
import type { SecuritySettings } from '../core/model';
import { isPlainPin, pinMatches, storedPinState } from '../core/pin';
import type { ActionRunner } from '../shell/hooks';
import { useHouseholdStore } from '../shell/hooks';
import type { StatusLineProps } from '../shell/StatusLine';

export const pinRuleMessage = 'يجب أن يتكون رمز PIN من 4 إلى 6 أرقام.';
export const securitySavedMessage = 'تم حفظ إعدادات الأمان.';
export const wrongCurrentPinMessage = 'رمز PIN الحالي غير صحيح؛ لم تتغير إعدادات الأمان.';
export const unreadablePinNotice =
  'تعذرت قراءة رمز PIN المحفوظ، لذا لا يُطلب عند التشغيل. عيّن رمز PIN جديدًا لحماية التطبيق.';

const newPinPlaceholder = 'رمز PIN جديد (4-6 أرقام)';
const maxPinLength = 6;

/** What the settings' sections report in the one status line of the dialog. */
export type ShowMessage = (text: string, tone: NonNullable<StatusLineProps['tone']>) => void;

/**
 * The PIN boxes and the security changes. The dialog holds this state itself, since it stays
 * mounted while closed: what was typed survives closing and reopening.
 */
export function useSecurityForm(runAction: ActionRunner['runAction'], show: ShowMessage) {
  const [typedPin, setTypedPin] = useState('');
  const [currentPin, setCurrentPin] = useState('');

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

  return {
    typedPin,
    setTypedPin,
    currentPin,
    setCurrentPin,
    submitPin,
    removePin,
    toggleHiddenAmounts,
  };
}

export type SecurityForm = ReturnType<typeof useSecurityForm>;

/** Setting, changing or removing the PIN, and hiding the amounts on the home screen. */
export function SecuritySection({ form }: { form: SecurityForm }) {
  const security = useHouseholdStore((state) => state.security);
  const isPinUnreadable = useHouseholdStore((state) => state.isPinUnreadable);
  const hideLabelId = useId();
  const pinState = storedPinState(security);

  return (
    <section className="settings-dialog__section" aria-labelledby="settings-security">
      <h3 className="settings-dialog__heading" id="settings-security">
        <ShieldCheck size={18} aria-hidden="true" />
        حماية التطبيق برمز PIN والخصوصية
      </h3>
      {pinState === 'pin' && (
        <p className="settings-dialog__protected">التطبيق محمّي حاليًا برمز PIN</p>
      )}
      {isPinUnreadable && <p className="settings-dialog__notice">{unreadablePinNotice}</p>}
      <form className="settings-dialog__pin" onSubmit={form.submitPin}>
        {pinState === 'pin' && (
          <input
            className="form-control settings-dialog__pin-field"
            type="password"
            inputMode="numeric"
            autoComplete="current-password"
            maxLength={maxPinLength}
            placeholder="رمز PIN الحالي"
            aria-label="رمز PIN الحالي"
            value={form.currentPin}
            onChange={(event) => form.setCurrentPin(event.target.value)}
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
          value={form.typedPin}
          onChange={(event) => form.setTypedPin(event.target.value)}
        />
        <button type="submit" className="dialog-frame__primary">
          {pinState === 'pin' ? 'تغيير PIN' : 'تفعيل PIN'}
        </button>
        {pinState === 'pin' && (
          <button type="button" className="settings-dialog__danger" onClick={form.removePin}>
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
          onClick={form.toggleHiddenAmounts}
        >
          {security.hideAmountsOnHome ? (
            <EyeOff size={18} aria-hidden="true" />
          ) : (
            <Eye size={18} aria-hidden="true" />
          )}
        </button>
      </div>
    </section>
  );
}
