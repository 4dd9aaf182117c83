import { ArrowDownCircle, ArrowUpCircle, Pencil, Trash2 } from 'lucide-react';
import { formatDateTimeDmy } from '../core/dates';
import { householdStore } from '../core/householdStore';
import type { Transaction, TransactionRow } from '../core/model';
import { formatPlainRate } from '../core/money';
import { isProtectedTransaction } from '../core/transactionLog';
import { IconButton } from '../shell/IconButton';
import { Money } from '../shell/Money';

const transferLabel = 'تحويل بين محافظ؛ يُدار من شاشة المحافظ حفاظًا على الرصيدين.';
const linkedLabel = 'قيد مرتبط؛ تُراجع تسويته من قسمه الأصلي حفاظًا على الرصيد.';

/** One transaction of the log, with its edit and delete buttons. */
interface LogRowProps {
  row: TransactionRow;
  categoryName: string | undefined;
  memberName: string | undefined;
  walletName: string | undefined;
  hidden: boolean;
  editDisabled: boolean;
  deleteDisabled: boolean;
  onDelete: (row: TransactionRow) => void;
}

export function LogRow({
  row,
  categoryName,
  memberName,
  walletName,
  hidden,
  editDisabled,
  deleteDisabled,
  onDelete,
}: LogRowProps) {
  const isIncome = row.type === 'income';
  const isProtected = isProtectedTransaction(row);
  const Icon = isIncome ? ArrowUpCircle : ArrowDownCircle;
  const details = [
    row.payeeOrSource || row.notes || 'عملية مالية',
    memberName !== undefined ? `• لـ ${memberName}` : '',
    walletName !== undefined ? `• ${walletName}` : '',
    `• ${formatDateTimeDmy(row.date)}`,
  ].filter((piece) => piece !== '');

  return (
    <article className="log-row">
      <Icon
        className={`log-row__icon log-row__icon--${isIncome ? 'income' : 'expense'}`}
        size={26}
        aria-hidden="true"
      />
      <div className="log-row__main">
        <p className="log-row__title">
          <span className="log-row__category">{categoryName ?? 'مصروف'}</span>
          {row.subcategory ? <span className="log-row__subcategory">{row.subcategory}</span> : null}
          {row.isEssential !== undefined && (
            <span
              className={`log-row__tag log-row__tag--${row.isEssential ? 'essential' : 'optional'}`}
            >
              {row.isEssential ? 'ضروري' : 'كمالي'}
            </span>
          )}
        </p>
        <p className="log-row__details">{details.join(' ')}</p>
        {isProtected && (
          <p className="log-row__protected">
            {row.type === 'transfer' ? transferLabel : linkedLabel}
          </p>
        )}
      </div>
      <div className="log-row__amounts">
        <p className={`log-row__amount log-row__amount--${isIncome ? 'income' : 'expense'}`}>
          <Money
            amount={row.amount}
            currency={row.originalCurrency}
            hidden={hidden}
            sign={isIncome ? '+' : '-'}
          />
        </p>
        {row.originalCurrency !== 'SYP' && (
          <p className="log-row__base">
            <Money amount={row.amountInBase} hidden={hidden} /> (بسعر{' '}
            {formatPlainRate(row.exchangeRate)})
          </p>
        )}
      </div>
      <div className="log-row__buttons">
        <IconButton
          icon={Pencil}
          label="تعديل العملية"
          disabled={isProtected || editDisabled}
          onClick={() => householdStore.getState().setEditingTransaction(row as Transaction)}
        />
        <IconButton
          icon={Trash2}
          label="حذف العملية"
          danger
          disabled={isProtected || deleteDisabled}
          onClick={() => onDelete(row)}
        />
      </div>
    </article>
  );
}
