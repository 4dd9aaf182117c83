import { RefreshCw } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import { householdStore } from '../core/householdStore';
import type { Currency } from '../core/model';
import { convertCurrency, formatMoney, formatRate, rateToSyp } from '../core/money';
import { decimalOrZero } from '../core/numberText';
import { DialogFrame } from '../shell/DialogFrame';
import { SelectControl } from '../shell/FormField';
import { layers } from '../shell/layers';
import { SectionHelpButton } from '../shell/SectionHelpButton';
import { StatusLine } from '../shell/StatusLine';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import './ExchangeRatesDialog.css';

export const manualRateSource = 'إدخال يدوي من المستخدم';
export const invalidRateMessage = 'أدخل سعر صرف صالحًا أكبر من صفر.';
export const rateSaveFailedMessage = 'تعذر حفظ سعر الصرف. حاول مجددًا.';

const referenceNote =
  'الأسعار مرجعية منذ 01/08/2026 حسب إعداد المستخدم؛ لا يوجد مصدر مباشر موثوق مهيأ. تعديل السعر لا يعيد حساب العمليات السابقة.';

type RatedCurrency = Exclude<Currency, 'SYP'>;

const rateCards: ReadonlyArray<readonly [RatedCurrency, string]> = [
  ['USD', '$ USD / SYP'],
  ['TRY', '₺ TRY / SYP'],
];

const rateForms: ReadonlyArray<{ code: RatedCurrency; placeholder: string; button: string }> = [
  { code: 'USD', placeholder: 'تحديث سعر الدولار ($)', button: 'تحديث $' },
  { code: 'TRY', placeholder: 'تحديث سعر التركي (₺)', button: 'تحديث ₺' },
];

const calculatorSources: ReadonlyArray<readonly [Currency, string]> = [
  ['USD', '$ USD'],
  ['TRY', '₺ TRY'],
  ['SYP', 'ل.س SYP'],
];
const calculatorTargets: ReadonlyArray<readonly [Currency, string]> = [
  ['SYP', 'ل.س SYP'],
  ['USD', '$ USD'],
  ['TRY', '₺ TRY'],
];

interface RateStatus {
  text: string;
  isError: boolean;
}

/** What the rate status says after a rate was saved. */
export function rateSavedText(code: RatedCurrency, rate: number): string {
  return `تم حفظ سعر ${code}: ${formatRate(rate)} للشراء والمبيع. العمليات السابقة لم تتغير.`;
}

/**
 * Today's rates against SYP, their manual update and a calculator between the three currencies.
 * Mounted with the layout, so what was typed stays between openings.
 */
export function ExchangeRatesDialog() {
  const isOpen = useHouseholdStore((state) => state.isExchangeModalOpen);
  const rates = useHouseholdStore((state) => state.exchangeRates);
  const { isBusy, runAction } = useActionRunner();
  const [inputs, setInputs] = useState<Record<RatedCurrency, string>>({ USD: '', TRY: '' });
  const [status, setStatus] = useState<RateStatus | null>(null);
  const [calculator, setCalculator] = useState<{ amount: string; from: Currency; to: Currency }>({
    amount: '100',
    from: 'USD',
    to: 'SYP',
  });

  // A rate's field and button are disabled while it is saved, which drops the focus to the page
  // (and Escape with it); afterwards it goes back to that rate's field, ready for another, in the
  // same frame as the field is enabled again.
  const refocusRef = useRef<HTMLInputElement | null>(null);
  useLayoutEffect(() => {
    if (isBusy) return;
    const field = refocusRef.current;
    refocusRef.current = null;
    const active = field?.ownerDocument.activeElement;
    if (field?.isConnected && (!active || active === field.ownerDocument.body)) field.focus();
  }, [isBusy]);

  if (!isOpen) return null;

  const close = () => {
    setStatus(null);
    householdStore.getState().setIsExchangeModalOpen(false);
  };

  const saveRate = (event: FormEvent, code: RatedCurrency) => {
    event.preventDefault();
    const rate = decimalOrZero(inputs[code]);
    if (rate <= 0) {
      setStatus({ text: invalidRateMessage, isError: true });
      return;
    }
    setStatus(null);
    refocusRef.current = event.currentTarget.querySelector('input');
    void runAction(async () => {
      try {
        await householdStore
          .getState()
          .updateExchangeRate(code, rate, rate, rate, manualRateSource);
      } catch (error) {
        setStatus({ text: rateSaveFailedMessage, isError: true });
        throw error;
      }
      setInputs((current) => ({ ...current, [code]: '' }));
      setStatus({ text: rateSavedText(code, rate), isError: false });
    });
  };

  const result = convertCurrency(
    decimalOrZero(calculator.amount),
    calculator.from,
    calculator.to,
    rates,
  );

  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      title="أسعار الصرف والحاسبة الفورية"
      icon={<RefreshCw className="rates-dialog__icon" size={20} aria-hidden="true" />}
      headExtra={<SectionHelpButton navId="exchange" label="أسعار الصرف والحاسبة" />}
      onClose={close}
      closeDisabled={isBusy}
      onEscape={isBusy ? undefined : close}
      className="rates-dialog"
    >
      <p className="rates-dialog__lead">أسعار الصرف المعتمدة حاليًا مقابل الليرة السورية:</p>
      <p className="rates-dialog__note">{referenceNote}</p>

      <div className="rates-dialog__cards">
        {rateCards.map(([code, heading]) => {
          const entry = rates.find((rate) => rate.code === code);
          const rate = rateToSyp(rates, code, 'display');
          return (
            <section key={code} className="rates-card" aria-label={heading}>
              <p className="rates-card__heading" dir="ltr">
                {heading}
              </p>
              <p className="rates-card__rate">
                <bdi>{formatRate(rate)}</bdi>
              </p>
              <p className="rates-card__spread">
                {'شراء: '}
                <bdi>{formatRate(entry?.buyRate ?? rate)}</bdi>
                {' | مبيع: '}
                <bdi>{formatRate(entry?.sellRate ?? rate)}</bdi>
              </p>
            </section>
          );
        })}
      </div>

      <p className="rates-dialog__section">تعديل سعر الصرف يدويًا وقت الحاجة:</p>
      <div className="rates-dialog__forms">
        {rateForms.map(({ code, placeholder, button }) => (
          <form key={code} className="rates-form" onSubmit={(event) => saveRate(event, code)}>
            <input
              className="form-control"
              type="number"
              inputMode="decimal"
              step="any"
              min="0.0001"
              required
              aria-label={placeholder}
              placeholder={placeholder}
              value={inputs[code]}
              disabled={isBusy}
              onChange={(event) => {
                setInputs((current) => ({ ...current, [code]: event.target.value }));
                setStatus(null);
              }}
            />
            <button type="submit" className="dialog-frame__primary" disabled={isBusy}>
              {button}
            </button>
          </form>
        ))}
      </div>
      <div className="rates-dialog__status">
        <StatusLine text={status?.text ?? ''} tone={status?.isError ? 'error' : 'success'} />
      </div>

      <p className="rates-dialog__section">حاسبة التحويل السريع بين العملات الثلاث:</p>
      <div className="rates-calculator">
        <input
          className="form-control"
          type="number"
          inputMode="decimal"
          step="any"
          aria-label="المبلغ المراد تحويله"
          value={calculator.amount}
          onChange={(event) => setCalculator((c) => ({ ...c, amount: event.target.value }))}
        />
        <SelectControl
          aria-label="من العملة"
          value={calculator.from}
          options={calculatorSources}
          onChange={(currency) => setCalculator((c) => ({ ...c, from: currency as Currency }))}
        />
        <span className="rates-calculator__arrow" aria-hidden="true">
          ←
        </span>
        <SelectControl
          aria-label="إلى العملة"
          value={calculator.to}
          options={calculatorTargets}
          onChange={(currency) => setCalculator((c) => ({ ...c, to: currency as Currency }))}
        />
      </div>
      <p className="rates-calculator__result" aria-live="polite">
        <span>النتيجة المحسوبة:</span> <bdi>{formatMoney(result, calculator.to)}</bdi>
      </p>
    </DialogFrame>
  );
}
