import { ArrowLeftRight, Banknote, Coins, DollarSign, Pencil, Plus, Trash2 } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import type { Currency, DeepReadonly, Wallet } from '../core/model';
import { formatMoney } from '../core/money';
import { amountNumber } from '../ledger/entryForm';
import { Money } from '../shell/Money';
import { SectionHelpButton } from '../shell/SectionHelpButton';
import { StatusLine, useTimedStatus } from '../shell/StatusLine';
import { TypedWordConfirm } from '../shell/TypedWordConfirm';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import { householdStore } from '../core/householdStore';
import { TransferForm, transferDoneMessage, type TransferValues } from './TransferForm';
import { WalletEditForm, type WalletEditValues } from './WalletEditForm';
import {
  currencySigns,
  walletCurrencyChoices,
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

interface AddValues {
  open: boolean;
  name: string;
  /** Kept after an add: the next wallet is often in the same currency. */
  currency: Currency;
  balance: string;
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

  const sendAdd = (event: FormEvent) => {
    event.preventDefault();
    if (add.name === '') return;
    const { name, currency, balance } = add;
    void runAction(async () => {
      await householdStore.getState().addWallet({
        name,
        currency,
        balance: amountNumber(balance),
        icon: walletIconForCurrency(currency),
      });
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
    <section className="wallets-view" aria-labelledby="wallets-title">
      <div className="wallets-view__head">
        <div>
          <div className="wallets-view__title-row">
            <h1 className="wallets-view__title" id="wallets-title">
              المحافظ والصناديق المالية للأسرة
            </h1>
            <SectionHelpButton navId="wallets" label="المحافظ والصناديق" />
          </div>
          <p className="wallets-view__subtitle">
            تنظيم النقود الورقية والمحافظ متعددة العملات والتحويل السريع بينها
          </p>
        </div>
        <div className="wallets-view__actions">
          <button
            type="button"
            className="wallets-button"
            aria-expanded={transferOpen}
            disabled={isBusy}
            onClick={() => setTransferOpen((open) => !open)}
          >
            <ArrowLeftRight size={16} aria-hidden="true" />
            <span>تحويل بين المحافظ</span>
          </button>
          <button
            type="button"
            className="wallets-button wallets-button--primary"
            aria-expanded={add.open}
            disabled={isBusy}
            onClick={() => changeAdd({ open: !add.open })}
          >
            <Plus size={16} aria-hidden="true" />
            <span>إضافة محفظة جديدة</span>
          </button>
        </div>
      </div>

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
        <form className="wallets-form" aria-labelledby="wallet-add-title" onSubmit={sendAdd}>
          <h2 className="wallets-form__title" id="wallet-add-title">
            إضافة محفظة أونلاين أو صندوق كاش جديد
          </h2>
          <fieldset className="wallets-form__fields" disabled={isBusy}>
            <div className="form-row">
              <input
                className="form-control"
                type="text"
                required
                aria-label="اسم المحفظة"
                placeholder="اسم المحفظة (مثال: محفظة الطوارئ)"
                value={add.name}
                onChange={(event) => changeAdd({ name: event.target.value })}
              />
              <select
                className="form-control"
                aria-label="عملة المحفظة"
                value={add.currency}
                onChange={(event) => changeAdd({ currency: event.target.value as Currency })}
              >
                {walletCurrencyChoices.map(([currency, label]) => (
                  <option key={currency} value={currency}>
                    {label}
                  </option>
                ))}
              </select>
              <input
                className="form-control"
                type="number"
                inputMode="decimal"
                step="any"
                aria-label="الرصيد الافتتاحي"
                placeholder="الرصيد الافتتاحي (اختياري)"
                value={add.balance}
                onChange={(event) => changeAdd({ balance: event.target.value })}
              />
            </div>
            <div className="wallets-form__buttons">
              <button
                type="button"
                className="wallets-button"
                onClick={() => changeAdd({ open: false })}
              >
                إلغاء
              </button>
              <button type="submit" className="wallets-button wallets-button--primary">
                حفظ المحفظة
              </button>
            </div>
          </fieldset>
        </form>
      )}

      {edit && (
        <WalletEditForm
          values={edit}
          onChange={(patch) => setEdit((current) => (current ? { ...current, ...patch } : current))}
          busy={isBusy}
          runAction={runAction}
          onSaved={() => {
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
        <TypedWordConfirm
          title="حذف محفظة"
          titleId="wallet-delete-title"
          closeLabel="إغلاق"
          word="احذف"
          inputLabel="اكتب كلمة «احذف» للتأكيد"
          confirmLabel="حذف نهائي"
          busyLabel="حذف نهائي"
          cancelLabel="إلغاء"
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
        </TypedWordConfirm>
      )}
    </section>
  );
}
