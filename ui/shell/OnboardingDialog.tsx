import { useId, useState, type FormEvent } from 'react';
import { householdStore } from '../core/householdStore';
import type { Currency } from '../core/model';
import { productInfo } from '../core/productInfo';
import { isTourSeen } from '../core/tourFlag';
import { DialogFrame } from './DialogFrame';
import { useActionRunner, useHouseholdStore } from './hooks';
import { layers } from './layers';
import './OnboardingDialog.css';

const currencyChoices: ReadonlyArray<readonly [Currency, string]> = [
  ['SYP', 'الليرة السورية (SYP) — العملة الافتراضية'],
  ['USD', 'الدولار الأمريكي (USD)'],
  ['TRY', 'الليرة التركية (TRY)'],
];

interface SetupFields {
  name: string;
  primaryUser: string;
  baseCurrency: Currency;
  openSettings: boolean;
}

function currentFields(): SetupFields {
  const { familyProfile } = householdStore.getState();
  return {
    name: familyProfile.name,
    primaryUser: familyProfile.primaryUser,
    baseCurrency: familyProfile.baseCurrency,
    openSettings: false,
  };
}

/** The first-run setup of a new household: its name, the main user and the report currency. */
export function OnboardingDialog() {
  const isOpen = useHouseholdStore((state) => state.isOnboardingOpen);
  const { isBusy, runAction } = useActionRunner();
  const [fields, setFields] = useState<SetupFields>(currentFields);
  const [shownOpen, setShownOpen] = useState(isOpen);
  const ids = useId();

  // A data replacement can bring the setup back with another profile: start from that one.
  if (isOpen !== shownOpen) {
    setShownOpen(isOpen);
    if (isOpen) setFields(currentFields());
  }

  if (!isOpen) return null;

  const change = <K extends keyof SetupFields>(key: K, value: SetupFields[K]) =>
    setFields((current) => ({ ...current, [key]: value }));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    // Only an empty field is refused; blanks are a name as typed.
    if (fields.name === '' || fields.primaryUser === '') return;
    const entered = fields;
    void runAction(async () => {
      const state = householdStore.getState();
      await state.updateFamilyProfile({
        name: entered.name,
        primaryUser: entered.primaryUser,
        baseCurrency: entered.baseCurrency,
        isConfigured: true,
      });
      state.setIsOnboardingOpen(false);
      if (entered.openSettings) state.setIsSettingsOpen(true);
      else if (!isTourSeen()) state.setIsTourOpen(true);
    });
  };

  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      className="onboarding-dialog"
      labelledBy={`${ids}-title`}
    >
      <form className="onboarding-dialog__form" onSubmit={submit}>
        <div className="onboarding-dialog__intro">
          <img
            className="onboarding-dialog__logo"
            src={productInfo.logos.app}
            alt={`شعار ${productInfo.headerNameAr}`}
          />
          <h2 className="onboarding-dialog__title" id={`${ids}-title`}>
            {`أهلًا بك في ${productInfo.headerNameAr}`}
          </h2>
          <p className="onboarding-dialog__lead">
            إعداد ملف الأسرة والعملة المعتمدة في دقيقة واحدة
          </p>
        </div>

        <label className="onboarding-dialog__field" htmlFor={`${ids}-name`}>
          <span>اسم الأسرة *</span>
          <input
            id={`${ids}-name`}
            type="text"
            required
            disabled={isBusy}
            value={fields.name}
            onChange={(event) => change('name', event.target.value)}
          />
        </label>
        <label className="onboarding-dialog__field" htmlFor={`${ids}-user`}>
          <span>اسم المستخدم الرئيسي / رب الأسرة *</span>
          <input
            id={`${ids}-user`}
            type="text"
            required
            disabled={isBusy}
            value={fields.primaryUser}
            onChange={(event) => change('primaryUser', event.target.value)}
          />
        </label>
        <label className="onboarding-dialog__field" htmlFor={`${ids}-currency`}>
          <span>العملة الأساسية للتقارير والميزانية</span>
          <select
            id={`${ids}-currency`}
            disabled={isBusy}
            value={fields.baseCurrency}
            onChange={(event) => change('baseCurrency', event.target.value as Currency)}
          >
            {currencyChoices.map(([code, label]) => (
              <option key={code} value={code}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label className="onboarding-dialog__check" htmlFor="demoCheck">
          <input
            id="demoCheck"
            type="checkbox"
            disabled={isBusy}
            checked={fields.openSettings}
            onChange={(event) => change('openSettings', event.target.checked)}
          />
          <span>فتح الإعدادات لتحميل السيناريو التجريبي بعد حفظ نسخة احتياطية</span>
        </label>

        <button
          type="submit"
          className="dialog-frame__primary onboarding-dialog__submit"
          disabled={isBusy}
        >
          {`بدء استخدام ${productInfo.headerNameAr}`}
        </button>
      </form>
    </DialogFrame>
  );
}
