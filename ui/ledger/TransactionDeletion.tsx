import { useCallback, useState } from 'react';
import { formatDateTimeDmy } from '../core/dates';
import { errorText } from '../core/errorText';
import { householdStore } from '../core/householdStore';
import type { TransactionRow } from '../core/model';
import { formatMoney } from '../core/money';
import { TypedWordConfirm } from '../shell/TypedWordConfirm';

/** The row asked to be deleted and the deletion while it runs; `setStatus` tells the outcome. */
export function useTransactionDeletion(setStatus: (text: string) => void) {
  const [pendingDeletion, setPendingDeletion] = useState<TransactionRow | null>(null);
  const [isDeleting, setIsDeleting] = useState(false);

  const ask = useCallback((row: TransactionRow) => setPendingDeletion(row), []);

  const confirm = async () => {
    if (!pendingDeletion || isDeleting) return;
    setIsDeleting(true);
    try {
      await householdStore.getState().deleteTransaction(pendingDeletion.id);
      setPendingDeletion(null);
      setStatus('تم حذف العملية.');
    } catch (error) {
      setStatus(errorText(error));
    } finally {
      setIsDeleting(false);
    }
  };

  return { pendingDeletion, isDeleting, ask, confirm, cancel: () => setPendingDeletion(null) };
}

export type TransactionDeletion = ReturnType<typeof useTransactionDeletion>;

interface TransactionDeletionConfirmProps {
  deletion: TransactionDeletion;
  categoryNames: ReadonlyMap<string, string>;
}

/** Asks for the typed word before a row is deleted, showing what goes. */
export function TransactionDeletionConfirm({
  deletion,
  categoryNames,
}: TransactionDeletionConfirmProps) {
  const { pendingDeletion, isDeleting, confirm, cancel } = deletion;
  if (!pendingDeletion) return null;
  return (
    <TypedWordConfirm
      title="تأكيد حذف العملية"
      word="احذف"
      inputLabel="اكتب «احذف» لتأكيد العملية"
      confirmLabel="تأكيد الحذف"
      busyLabel="جار الحذف..."
      cancelLabel="رجوع دون حذف"
      busy={isDeleting}
      onConfirm={() => void confirm()}
      onCancel={cancel}
    >
      <p>
        المبلغ: <bdi>{formatMoney(pendingDeletion.amount, pendingDeletion.originalCurrency)}</bdi>
      </p>
      <p>التاريخ: {formatDateTimeDmy(pendingDeletion.date)}</p>
      <p>التصنيف: {categoryNames.get(pendingDeletion.categoryId) ?? 'غير مصنف'}</p>
      {pendingDeletion.notes ? <p>البيان: {pendingDeletion.notes}</p> : null}
      <p className="typed-confirm__warning">
        سيُعاد رصيد المحفظة إلى ما كان عليه قبل هذه العملية، ولا يمكن التراجع بعد الحذف.
      </p>
    </TypedWordConfirm>
  );
}
