import { useId } from 'react';
import { associationFigures } from '../core/associationFigures';
import type { Association, DeepReadonly, Wallet } from '../core/model';
import { StatementButton } from '../shell/StatementButton';
import { SelectControl } from '../shell/FormField';
import { Money } from '../shell/Money';
import { ProgressBar } from '../shell/ProgressBar';

const noWalletChoice = [['', 'أنشئ محفظة بنفس العملة']] as const;

export interface AssociationCardProps {
  association: DeepReadonly<Association>;
  /** The wallets of the association's currency. */
  wallets: ReadonlyArray<DeepReadonly<Wallet>>;
  /** The wallet the buttons use; empty when the currency has none. */
  walletId: string;
  onChooseWallet: (walletId: string) => void;
  hidden: boolean;
  onPayInstalment: () => void;
  onReceivePayout: () => void;
}

/** One association: its turn, payout, instalments paid so far, and its two postings. */
export function AssociationCard({
  association,
  wallets,
  walletId,
  onChooseWallet,
  hidden,
  onPayInstalment,
  onReceivePayout,
}: AssociationCardProps) {
  const titleId = useId();
  const { payout, paidSoFar, progress } = associationFigures(association);
  const { currency } = association;
  return (
    <article className="commitment-card" aria-labelledby={titleId}>
      <div className="commitment-card__top">
        <h2 className="commitment-card__title" id={titleId}>
          {association.title}
        </h2>
        {association.isPayoutReceived && (
          <span className="commitment-card__badge commitment-card__badge--done">
            تم استلام القبضة
          </span>
        )}
      </div>
      <p className="association-card__turn">
        {`ترتيب الاستلام: الدور رقم (${association.myTurnOrder}) من أصل ${association.totalInstallments}`}
      </p>
      <div className="association-card__amounts">
        <p>
          مبلغ القبض: <Money amount={payout} currency={currency} hidden={hidden} />
        </p>
        <p>
          الدفعة:{' '}
          <Money amount={association.payoutTurnAmount} currency={currency} hidden={hidden} />
        </p>
      </div>
      <ProgressBar percent={progress} className="association-card__bar" />
      <div className="association-card__progress">
        <p>{`الدفعات المسددة: ${association.paidInstallmentsCount} من ${association.totalInstallments}`}</p>
        <p>
          إجمالي المدفوع: <Money amount={paidSoFar} currency={currency} hidden={hidden} />
        </p>
      </div>
      <StatementButton
        kind="associations"
        recordId={association.id}
        label="كشف هذه الجمعية ومشاركته"
      />
      <div className="association-card__actions">
        <SelectControl
          className="association-card__wallet"
          aria-label="المحفظة"
          value={walletId}
          options={
            wallets.length === 0
              ? noWalletChoice
              : wallets.map((wallet) => [wallet.id, wallet.name] as const)
          }
          onChange={onChooseWallet}
        />
        <button
          type="button"
          className="view-button association-card__pay"
          onClick={onPayInstalment}
        >
          دفع القسط
        </button>
        {!association.isPayoutReceived && (
          <button
            type="button"
            className="view-button association-card__receive"
            onClick={onReceivePayout}
          >
            قبض واستلام الجمعية
          </button>
        )}
      </div>
    </article>
  );
}
