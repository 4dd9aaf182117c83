// Money as every view shows it, and its masked form while the family hides amounts.
import { formatMoney } from '../core/money';

/** What an amount reads as in the views while amounts are hidden. */
export const maskedAmount = '••••';
/** The home view masks with twice as many dots. */
export const dashboardMaskedAmount = '••••••••';

/** The amount's text, or the mask while amounts are hidden. */
export function moneyText(
  amount: number,
  currency: string,
  hidden: boolean,
  mask = maskedAmount,
): string {
  return hidden ? mask : formatMoney(amount, currency);
}

export interface MoneyProps {
  amount: number;
  currency?: string;
  /** True while amounts are hidden. */
  hidden?: boolean;
  mask?: string;
  /** Written in front of the amount ("+", "-"), inside the same isolate so that it stays beside the number. */
  sign?: string;
  className?: string;
}

/**
 * An amount kept whole inside right-to-left text (the sign and the currency stay with it). A
 * signed amount is isolated as right-to-left text: dollar and lira amounts hold no letter, so
 * an isolate left to find its own direction ran them left to right, and in a column of signed
 * amounts their signs stood on the other side from the pounds'.
 */
export function Money({
  amount,
  currency = 'SYP',
  hidden = false,
  mask,
  sign = '',
  className,
}: MoneyProps) {
  return (
    <bdi className={className} dir={sign ? 'rtl' : undefined}>
      {sign + moneyText(amount, currency, hidden, mask)}
    </bdi>
  );
}
