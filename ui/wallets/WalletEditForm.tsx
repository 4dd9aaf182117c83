import { householdStore } from '../core/householdStore';
import { formatMoney } from '../core/money';
import { decimalOrZero } from '../core/numberText';
import type { ActionRunner } from '../shell/hooks';
import { useHouseholdStore } from '../shell/hooks';
import { ViewForm } from '../shell/ViewPage';
import { WalletFields, type WalletFieldValues } from './WalletFields';
import { currencyChange, walletIconForCurrency } from './walletRules';

export interface WalletEditValues extends WalletFieldValues {
  id: string;
  /** The user accepts that the stored number is read in the new currency (or converted it). */
  acknowledged: boolean;
}

/** What a form of the wallets view is given: its values, the view's runner and its outcomes. */
export interface WalletsFormProps<Values> {
  values: Values;
  onChange: (patch: Partial<Values>) => void;
  busy: boolean;
  runAction: ActionRunner['runAction'];
  onDone: () => void;
  /** A refusal of the view's own, for its status line. */
  onRefused: (message: string) => void;
  onCancel: () => void;
}

export const acknowledgementNeededMessage =
  'تغيير عملة محفظة ذات رصيد يحتاج إقرارًا بأن الرقم سيُعاد تفسيره بالعملة الجديدة، أو تحويل الرصيد بالسعر الحالي.';

/** Edits a wallet; a change of currency of a wallet holding money must be acknowledged. */
export function WalletEditForm({
  values,
  onChange,
  busy,
  runAction,
  onDone,
  onRefused,
  onCancel,
}: WalletsFormProps<WalletEditValues>) {
  const wallets = useHouseholdStore((state) => state.wallets);
  const rates = useHouseholdStore((state) => state.exchangeRates);
  const stored = wallets.find((wallet) => wallet.id === values.id);
  const change = currencyChange(stored, values.currency, rates);
  const blocked = change.kind === 'reinterpreted' && !values.acknowledged;

  const send = () => {
    if (blocked) {
      onRefused(acknowledgementNeededMessage);
      return;
    }
    if (values.name === '') return;
    const { id, name, currency, balance } = values;
    void runAction(async () => {
      await householdStore.getState().updateWallet(id, {
        name,
        currency,
        balance: decimalOrZero(balance),
        icon: walletIconForCurrency(currency),
      });
      onDone();
    });
  };

  return (
    <ViewForm
      titleId="wallet-edit-title"
      title="تعديل المحفظة"
      busy={busy}
      onSubmit={send}
      onCancel={onCancel}
      submitLabel="حفظ التعديلات"
      submitDisabled={blocked}
    >
      <WalletFields
        values={values}
        onChange={onChange}
        namePlaceholder="اسم المحفظة"
        balanceLabel="الرصيد الحالي"
        balancePlaceholder="الرصيد الحالي"
        withLabels
      />
      {change.kind !== 'none' && (
        <div
          className={`wallets-notice${change.kind === 'reinterpreted' ? ' wallets-notice--danger' : ''}`}
        >
          <p className="wallets-notice__lead">{`تغيير العملة من ${change.from} إلى ${change.to}`}</p>
          {change.kind === 'zeroBalance' && <p>الرصيد صفر، فلا أثر مالي لتغيير العملة.</p>}
          {change.kind === 'reinterpreted' && (
            <>
              <p>
                {'الرصيد المحفوظ '}
                <bdi>{change.storedText}</bdi>
                {' سيُقرأ كما هو بالعملة الجديدة، أي '}
                <bdi>{change.reinterpretedText}</bdi>
                {' — وهذا في الغالب ليس ما تقصده.'}
              </p>
              <button
                type="button"
                className="view-button"
                onClick={() => onChange({ balance: String(change.converted), acknowledged: true })}
              >
                {'حوّل الرصيد بسعر الصرف الحالي: '}
                <bdi>{formatMoney(change.converted, change.to)}</bdi>
              </button>
              <label className="wallets-notice__check">
                <input
                  type="checkbox"
                  checked={values.acknowledged}
                  onChange={(event) => onChange({ acknowledged: event.target.checked })}
                />
                <span>أقرّ بأن رقم الرصيد الحالي سيُعاد تفسيره بالعملة الجديدة دون تحويل.</span>
              </label>
            </>
          )}
        </div>
      )}
    </ViewForm>
  );
}
