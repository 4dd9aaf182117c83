import { ArrowLeftRight, Banknote, Coins, DollarSign, Pencil, Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { householdStore } from '../core/householdStore';
import type { DeepReadonly, Wallet } from '../core/model';
import { formatMoney } from '../core/money';
import { decimalOrZero } from '../core/numberText';
import { Money } from '../shell/Money';
import { StatusLine, useTimedStatus } from '../shell/StatusLine';
import { DeletionConfirm } from '../shell/TypedWordConfirm';
import { ViewForm, ViewHeader } from '../shell/ViewPage';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import { TransferForm, transferDoneMessage, type TransferValues } from './TransferForm';
import { WalletEditForm, type WalletEditValues } from './WalletEditForm';
import { WalletFields, type WalletFieldValues } from './WalletFields';
import {
  currencySigns,
  walletDeletionRefusal,
  walletIconForCurrency,
  type WalletIcon,
} from './walletRules';
import './WalletsView.css';

const walletIcons: Record<WalletIcon, typeof Banknote> = {
  DollarSign,
  Coins,
  Banknote,
};

interface AddValues extends WalletFieldValues {
  open: boolean;
}

/** The family's wallets and cash boxes: adding, editing, deleting, and transfers between them. */
export function WalletsView() {
  const wallets = useHouseholdStore((state) => state.wallets);
  const transactions = useHouseholdStore((state) => state.transactions);
  const hidden = useHouseholdStore((state) => state.security.hideAmountsOnHome);
  const { isBusy, runAction } = useActionRunner();
  const [status, showStatus] = useTimedStatus();

  const [add, setAdd] = useState<AddValues>({
    open: false,
    name: '',
    currency: 'SYP',
    balance: '',
  });
  const [edit, setEdit] = useState<WalletEditValues | null>(null);
  const [transferOpen, setTransferOpen] = useState(false);
  const [transfer, setTransfer] = useState<TransferValues>(() => ({
    sourceId: wallets[0]?.id ?? 'wal-syp',
    targetId: wallets[1]?.id ?? 'wal-usd',
    amount: '',
    note: '',
  }));
  const [pendingDeletion, setPendingDeletion] = useState<DeepReadonly<Wallet> | null>(null);

  const changeAdd = (patch: Partial<AddValues>) => setAdd((current) => ({ ...current, ...patch }));

  const sendAdd = () => {
    if (add.name === '') return;
    const { name, currency, balance } = add;
    void runAction(async () => {
      await householdStore.getState().addWallet({
        name,
        currency,
        balance: decimalOrZero(balance),
        icon: walletIconForCurrency(currency),
      });
      // The currency stays: the next wallet is often in the same one.
      setAdd((current) => ({ ...current, open: false, name: '', balance: '' }));
    });
  };

  const startEdit = (wallet: DeepReadonly<Wallet>) => {
    setEdit({
      id: wallet.id,
      name: wallet.name,
      currency: wallet.currency,
      balance: String(wallet.balance),
      acknowledged: false,
    });
    changeAdd({ open: false });
    setTransferOpen(false);
  };

  const askDeletion = (wallet: DeepReadonly<Wallet>) => {
    const refusal = walletDeletionRefusal(wallet.id, wallets, transactions);
    if (refusal !== null) showStatus(refusal, 'error');
    else setPendingDeletion(wallet);
  };

  const confirmDeletion = () => {
    if (!pendingDeletion) return;
    const { id } = pendingDeletion;
    void runAction(async () => {
      await householdStore.getState().deleteWallet(id);
      setPendingDeletion(null);
      showStatus('تم حذف المحفظة بنجاح.', 'success');
    });
  };

  return (
    <section className="view-page" aria-labelledby="wallets-title">
      <ViewHeader
        titleId="wallets-title"
        title="المحافظ والصناديق المالية للأسرة"
        help={{ navId: 'wallets', label: 'المحافظ والصناديق' }}
        subtitle="تنظيم النقود الورقية والمحافظ متعددة العملات والتحويل السريع بينها"
      >
        <button
          type="button"
          className="view-button"
          aria-expanded={transferOpen}
          disabled={isBusy}
          onClick={() => setTransferOpen((open) => !open)}
        >
          <ArrowLeftRight size={16} aria-hidden="true" />
          <span>تحويل بين المحافظ</span>
        </button>
        <button
          type="button"
          className="view-button view-button--primary"
          aria-expanded={add.open}
          disabled={isBusy}
          onClick={() => changeAdd({ open: !add.open })}
        >
          <Plus size={16} aria-hidden="true" />
          <span>إضافة محفظة جديدة</span>
        </button>
      </ViewHeader>

      <StatusLine text={status.text} tone={status.tone} />

      {transferOpen && (
        <TransferForm
          values={transfer}
          onChange={(patch) => setTransfer((current) => ({ ...current, ...patch }))}
          busy={isBusy}
          runAction={runAction}
          onDone={() => {
            setTransferOpen(false);
            showStatus(transferDoneMessage, 'success');
          }}
          onRefused={(message) => showStatus(message, 'error')}
          onCancel={() => setTransferOpen(false)}
        />
      )}

      {add.open && (
        <ViewForm
          titleId="wallet-add-title"
          title="إضافة محفظة أونلاين أو صندوق كاش جديد"
          busy={isBusy}
          onSubmit={sendAdd}
          onCancel={() => changeAdd({ open: false })}
          submitLabel="حفظ المحفظة"
        >
          <WalletFields
            values={add}
            onChange={changeAdd}
            namePlaceholder="اسم المحفظة (مثال: محفظة الطوارئ)"
            balanceLabel="الرصيد الافتتاحي"
            balancePlaceholder="الرصيد الافتتاحي (اختياري)"
          />
        </ViewForm>
      )}

      {edit && (
        <WalletEditForm
          values={edit}
          onChange={(patch) => setEdit((current) => (current ? { ...current, ...patch } : current))}
          busy={isBusy}
          runAction={runAction}
          onDone={() => {
            setEdit(null);
            showStatus('تم تحديث المحفظة بنجاح.', 'success');
          }}
          onRefused={(message) => showStatus(message, 'error')}
          onCancel={() => setEdit(null)}
        />
      )}

      <ul className="wallets-list" aria-label="المحافظ">
        {wallets.map((wallet) => {
          const Icon = walletIcons[walletIconForCurrency(wallet.currency)];
          return (
            <li
              key={wallet.id}
              className={`wallet-card wallet-card--${wallet.currency.toLowerCase()}`}
            >
              <article aria-label={wallet.name}>
                <div className="wallet-card__top">
                  <span className="wallet-card__icon">
                    <Icon size={20} aria-hidden="true" />
                  </span>
                  <span className="wallet-card__currency">
                    {currencySigns[wallet.currency]} {wallet.currency}
                  </span>
                </div>
                <p className="wallet-card__name">{wallet.name}</p>
                <p className="wallet-card__balance">
                  <Money amount={wallet.balance} currency={wallet.currency} hidden={hidden} />
                </p>
                <div className="wallet-card__buttons">
                  <button
                    type="button"
                    className="wallet-card__button"
                    title="تعديل المحفظة"
                    disabled={isBusy}
                    onClick={() => startEdit(wallet)}
                  >
                    <Pencil size={14} aria-hidden="true" />
                    <span>تعديل</span>
                  </button>
                  <button
                    type="button"
                    className="wallet-card__button wallet-card__button--danger"
                    title="حذف المحفظة"
                    disabled={isBusy}
                    onClick={() => askDeletion(wallet)}
                  >
                    <Trash2 size={14} aria-hidden="true" />
                    <span>حذف</span>
                  </button>
                </div>
              </article>
            </li>
          );
        })}
      </ul>

      {pendingDeletion && (
        <DeletionConfirm
          title="حذف محفظة"
          titleId="wallet-delete-title"
          busy={isBusy}
          onConfirm={confirmDeletion}
          onCancel={() => setPendingDeletion(null)}
        >
          <p>
            {'سيتم حذف المحفظة «'}
            {pendingDeletion.name}
            {'» برصيدها '}
            <bdi>{formatMoney(pendingDeletion.balance, pendingDeletion.currency)}</bdi>
            {'. لا ترتبط بها أي حركة مالية، والحذف نهائي ولا يمكن التراجع عنه.'}
          </p>
        </DeletionConfirm>
      )}
    </section>
  );
}
