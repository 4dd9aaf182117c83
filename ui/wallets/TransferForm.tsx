import { householdStore } from '../core/householdStore';
import { zeroCreditTransferMessage } from '../core/ledger';
import { convertRounded, formatMoney, rateToSyp } from '../core/money';
import { decimalOrZero } from '../core/numberText';
import { FormField, SelectControl } from '../shell/FormField';
import { maskedAmount, moneyText } from '../shell/Money';
import { useHouseholdStore } from '../shell/hooks';
import { ViewForm } from '../shell/ViewPage';
import type { WalletsFormProps } from './WalletEditForm';

export interface TransferValues {
  sourceId: string;
  targetId: string;
  /** As typed. */
  amount: string;
  note: string;
}

export const invalidTransferAmountMessage = 'أدخل مبلغًا صالحًا أكبر من صفر.';
export const sameTransferWalletMessage = 'محفظة المصدر والوجهة واحدة؛ اختر محفظتين مختلفتين.';
const transferExplanation =
  'التحويل يمرّ بالليرة السورية بأسعار الصرف المحفوظة حاليًا، وتُسجَّل الحركة بسعر عملة المصدر فلا يُعاد تسعيرها لاحقًا.';
export const transferDoneMessage = 'تم التحويل بين المحفظتين وسُجّلت الحركة.';

/** Moves money from one wallet to another, showing first what arrives. */
export function TransferForm({
  values,
  onChange,
  busy,
  runAction,
  onDone,
  onRefused,
  onCancel,
}: WalletsFormProps<TransferValues>) {
  const wallets = useHouseholdStore((state) => state.wallets);
  const rates = useHouseholdStore((state) => state.exchangeRates);
  const hidden = useHouseholdStore((state) => state.security.hideAmountsOnHome);

  const source = wallets.find((wallet) => wallet.id === values.sourceId);
  const target = wallets.find((wallet) => wallet.id === values.targetId);
  const sameWallet = values.sourceId === values.targetId;
  const amount = decimalOrZero(values.amount);
  const credited =
    source && target && !sameWallet && amount > 0
      ? convertRounded(amount, source.currency, target.currency, rates)
      : null;

  const send = () => {
    if (amount <= 0) {
      onRefused(invalidTransferAmountMessage);
      return;
    }
    if (sameWallet) {
      onRefused(sameTransferWalletMessage);
      return;
    }
    if (credited !== null && !(credited > 0)) {
      onRefused(zeroCreditTransferMessage);
      return;
    }
    const { sourceId, targetId } = values;
    const rate = source ? rateToSyp(rates, source.currency, 'proposal') : 1;
    const note = values.note.trim();
    void runAction(async () => {
      const transfer = householdStore.getState().transferBetweenWallets;
      if (note === '') await transfer(sourceId, targetId, amount, rate);
      else await transfer(sourceId, targetId, amount, rate, note);
      onChange({ amount: '', note: '' });
      onDone();
    });
  };

  const walletOptions = wallets.map(
    (wallet) =>
      [
        wallet.id,
        `${wallet.name} (${moneyText(wallet.balance, wallet.currency, hidden)})`,
      ] as const,
  );

  return (
    <ViewForm
      titleId="wallet-transfer-title"
      title="تحويل رصيد من محفظة إلى أخرى"
      busy={busy}
      onSubmit={send}
      onCancel={onCancel}
      submitLabel="تنفيذ التحويل وتحويل العملة"
      submitDisabled={sameWallet || credited === null}
    >
      <div className="form-row">
        <FormField label="من المحفظة (الخصم)">
          <SelectControl
            value={values.sourceId}
            options={walletOptions}
            onChange={(id) => onChange({ sourceId: id })}
          />
        </FormField>
        <FormField label="إلى المحفظة (الإيداع)">
          <SelectControl
            value={values.targetId}
            options={walletOptions}
            onChange={(id) => onChange({ targetId: id })}
          />
        </FormField>
      </div>
      <div className="form-row">
        <FormField label="المبلغ المراد تحويله">
          <input
            className="form-control"
            type="number"
            inputMode="decimal"
            step="any"
            required
            placeholder="المبلغ"
            value={values.amount}
            onChange={(event) => onChange({ amount: event.target.value })}
          />
        </FormField>
        <FormField label="ملاحظة على الحركة (اختياري)">
          <input
            className="form-control"
            type="text"
            placeholder="مثال: سحب من الصندوق لشحن المحفظة الرقمية"
            value={values.note}
            onChange={(event) => onChange({ note: event.target.value })}
          />
        </FormField>
      </div>

      {source &&
        target &&
        (sameWallet ? (
          <p className="wallets-notice wallets-notice--danger">
            اختر محفظتين مختلفتين؛ التحويل من المحفظة إلى نفسها لا معنى له.
          </p>
        ) : (
          <div className="wallets-notice" aria-live="polite">
            <p className="wallets-notice__lead">
              {'يصل إلى «'}
              {target.name}
              {'»: '}
              <bdi>
                {credited === null
                  ? '—'
                  : hidden
                    ? maskedAmount
                    : formatMoney(credited, target.currency)}
              </bdi>
            </p>
            <p>{transferExplanation}</p>
            {amount > source.balance && (
              <p className="wallets-notice__warning">
                {`المبلغ يتجاوز رصيد «${source.name}»؛ سيصبح رصيدها سالبًا.`}
              </p>
            )}
          </div>
        ))}
    </ViewForm>
  );
}
