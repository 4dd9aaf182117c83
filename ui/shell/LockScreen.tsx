import { Lock } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import { householdStore } from '../core/householdStore';
import { isDesktopShell } from '../core/shellBridge';
import { judgeTypedDigits, maxTypedDigits } from '../core/pin';
import { productInfo } from '../core/productInfo';
import { DialogFrame } from './DialogFrame';
import { useHouseholdStore } from './hooks';
import { layers } from './layers';
import './LockScreen.css';

/** How long a wrong entry stays on the dots before they are emptied. */
export const wrongEntryClearMs = 500;
const dotCount = 4;

/** The keypad's cells three to a row: "1" to "9", an empty cell, "0"; the delete key follows. */
const keypadCells = ['1', '2', '3', '4', '5', '6', '7', '8', '9', null, '0'] as const;

function LockLayer() {
  const firstKeyRef = useRef<HTMLButtonElement>(null);
  const headingId = useId();
  // The ref is the truth between two key presses; the state only draws it.
  const typedRef = useRef('');
  const [typed, setTyped] = useState('');
  const [isWrong, setIsWrong] = useState(false);
  const clearings = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = clearings.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const showTyped = (next: string) => {
    typedRef.current = next;
    setTyped(next);
  };

  const pressDigit = (digit: string) => {
    if (typedRef.current.length >= maxTypedDigits) return;
    const next = typedRef.current + digit;
    showTyped(next);
    setIsWrong(false);
    const verdict = judgeTypedDigits(next, householdStore.getState().security.pinCode);
    if (verdict === 'unlock') {
      showTyped('');
      householdStore.getState().setIsLocked(false);
    } else if (verdict === 'wrong') {
      setIsWrong(true);
      // Each wrong entry empties the dots on its own schedule, with whatever was typed since.
      const timer = setTimeout(() => {
        clearings.current.delete(timer);
        showTyped('');
      }, wrongEntryClearMs);
      clearings.current.add(timer);
    }
  };

  const pressDelete = () => {
    showTyped(typedRef.current.slice(0, -1));
    setIsWrong(false);
  };

  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      backdropClassName={isDesktopShell() ? 'lock-screen lock-screen--opaque' : 'lock-screen'}
      className="lock-screen__card"
      labelledBy={headingId}
      initialFocus={firstKeyRef}
      shutBeneath
    >
      <div className="lock-screen__icon" aria-hidden="true">
        <Lock size={28} />
      </div>
      <h2 className="lock-screen__heading" id={headingId}>
        {`${productInfo.headerNameAr} مغلق`}
      </h2>
      <p className="lock-screen__hint">أدخل رمز PIN لفتح حماية البيانات المالية</p>
      <div className="lock-screen__dots" aria-hidden="true">
        {Array.from({ length: dotCount }, (_, index) => (
          <span
            key={index}
            className={
              typed.length > index
                ? 'lock-screen__dot lock-screen__dot--filled'
                : 'lock-screen__dot'
            }
          />
        ))}
      </div>
      {isWrong && (
        <p className="lock-screen__error" role="alert">
          رمز PIN غير صحيح، حاول مجددًا
        </p>
      )}
      <div className="lock-screen__keypad" dir="ltr">
        {keypadCells.map((digit, index) =>
          digit === null ? (
            <span key="gap" className="lock-screen__gap" aria-hidden="true" />
          ) : (
            <button
              key={digit}
              ref={index === 0 ? firstKeyRef : undefined}
              type="button"
              className="lock-screen__key"
              onClick={() => pressDigit(digit)}
            >
              {digit}
            </button>
          ),
        )}
        <button
          type="button"
          className="lock-screen__key lock-screen__key--delete"
          onClick={pressDelete}
        >
          حذف
        </button>
      </div>
    </DialogFrame>
  );
}

/** Covers the whole program until the household's PIN is typed on its keypad. */
export function LockScreen() {
  const isLocked = useHouseholdStore((state) => state.isLocked);
  return isLocked ? <LockLayer /> : null;
}
