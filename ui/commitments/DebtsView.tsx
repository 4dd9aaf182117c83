import { HandCoins, Landmark, Plus } from 'lucide-react';
import { useState } from 'react';
import { remainingToSettle } from '../core/commitments';
import { formatDateDmy, formatIsoDate, isValidIsoDate } from '../core/dates';
import { householdStore } from '../core/householdStore';
import type { Currency, DebtPayable, DeepReadonly, Receivable } from '../core/model';
import { formatPercent, wholePercent } from '../core/percent';
import type { StatementKind } from '../core/statements';
import { walletForCurrency, walletsOfCurrency } from '../core/walletChoice';
import { StatementButton } from '../shell/StatementButton';
import { DatePartsPicker } from '../shell/DatePartsPicker';
import { AmountInput, CurrencySelect, SelectControl } from '../shell/FormField';
import { Money } from '../shell/Money';
import { ProgressBar } from '../shell/ProgressBar';
import { ViewHead, type ViewHeadTab } from '../shell/ViewHead';
import { ControlGroup, ViewForm } from '../shell/ViewPage';
import { useActionRunner, useHouseholdStore, useViewTab } from '../shell/hooks';
import './commitments.css';

type Tab = 'payable' | 'receivables';

const viewTitle = 'الديون والالتزامات والأموال المستحقة';

/** The words of a tab: debts are paid from a wallet, receivables collected into one. */
interface SectionTexts {
  statementKind: StatementKind;
  helpNavId: string;
  tab: string;
  heading: string;
  add: string;
  formTitle: string;
  namePlaceholder: string;
  amountPlaceholder: string;
  dateLabel: string;
  save: string;
  invalidDate: string;
  doneBadge: string;
  openBadge: string;
  progress: string;
  settled: string;
  cardStatement: string;
  openPayment: string;
  paymentTitle: string;
  paymentAmount: string;
  walletPrefix: string;
  paymentSave: string;
  missing: string;
  note: string;
}

const sections: Readonly<Record<Tab, SectionTexts>> = Object.freeze({
  payable: {
    statementKind: 'debts',
    helpNavId: 'debts-payable',
    tab: 'ديون على الأسرة (تسديد)',
    heading: 'سجل الديون المستحقة على الأسرة للآخرين',
    add: 'إضافة دين جديد على الأسرة',
    formTitle: 'تسجيل دين جديد على الأسرة',
    namePlaceholder: 'اسم الدائن (الشخص أو المحل)',
    amountPlaceholder: 'مبلغ الدين الأصلي',
    dateLabel: 'تاريخ الاستحقاق',
    save: 'حفظ الدين',
    invalidDate: 'يرجى اختيار تاريخ استحقاق صالح.',
    doneBadge: 'مسدد بالكامل',
    openBadge: 'قيد السداد',
    progress: 'نسبة المسدد: ',
    settled: 'المدفوع حتى الآن: ',
    cardStatement: 'كشف هذا الدين ومشاركته',
    openPayment: 'تسجيل دفعة سداد جديدة ←',
    paymentTitle: 'تسجيل دفعة سداد للدين:',
    paymentAmount: 'المبلغ المسدد',
    walletPrefix: '',
    paymentSave: 'خصم من المحفظة وحفظ',
    missing: 'لم يعد الدين موجودًا.',
    note: 'تسديد جزئي/كامل لدين',
  },
  receivables: {
    statementKind: 'receivables',
    helpNavId: 'debts-receivable',
    tab: 'أموال للأسرة لدى الغير (تحصيل)',
    heading: 'الأموال المستحقة للأسرة لدى الأشخاص والغير',
    add: 'إضافة مستحق جديد للأسرة',
    formTitle: 'تسجيل مبلغ مستحق للأسرة لدى الغير',
    namePlaceholder: 'اسم المدين (الشخص المقترض)',
    amountPlaceholder: 'المبلغ الأصلي',
    dateLabel: 'تاريخ التحصيل المتوقع',
    save: 'حفظ المستحق',
    invalidDate: 'يرجى اختيار تاريخ تحصيل صالح.',
    doneBadge: 'محصل بالكامل',
    openBadge: 'قيد التحصيل',
    progress: 'نسبة التحصيل: ',
    settled: 'المحصل فعليًا: ',
    cardStatement: 'كشف هذا المستحق ومشاركته',
    openPayment: 'تسجيل مبلغ محصل وإيداعه بالمحفظة ←',
    paymentTitle: 'تسجيل دفعة تحصيل واحتسابها كدخل:',
    paymentAmount: 'المبلغ المحصل',
    walletPrefix: 'إيداع بـ: ',
    paymentSave: 'إيداع بالمحفظة وحفظ',
    missing: 'لم يعد المستحق موجودًا.',
    note: 'تحصيل جزء من المستحق',
  },
});

const tabs: ReadonlyArray<ViewHeadTab<Tab>> = [
  { value: 'payable', label: sections.payable.tab, icon: Landmark },
  { value: 'receivables', label: sections.receivables.tab, icon: HandCoins },
];

/** A debt or a receivable as its card shows it. */
interface CardRecord {
  id: string;
  name: string;
  currency: Currency;
  original: number;
  settled: number;
  /** Rounded to the currency, as payments are checked against it. */
  remaining: number;
  date: string;
  done: boolean;
  /** Whole percent settled, at most 100; below 0 for a negative stored amount. */
  progress: number;
}

/** The card of a debt or a receivable: done once its final status is reached or nothing remains. */
function cardOf(
  record: DeepReadonly<DebtPayable> | DeepReadonly<Receivable>,
  name: string,
  settled: number,
  date: string,
  doneStatus: string,
): CardRecord {
  const remaining = remainingToSettle(record);
  return {
    id: record.id,
    name,
    currency: record.currency,
    original: record.originalAmount,
    settled,
    remaining,
    date,
    done: record.status === doneStatus || remaining === 0,
    progress: Math.min(100, wholePercent(settled, record.originalAmount)),
  };
}

const debtCard = (debt: DeepReadonly<DebtPayable>) =>
  cardOf(debt, debt.creditorName, debt.paidAmount, debt.dueDate, 'paid');

const receivableCard = (receivable: DeepReadonly<Receivable>) =>
  cardOf(
    receivable,
    receivable.debtorName,
    receivable.collectedAmount,
    receivable.expectedCollectionDate,
    'collected',
  );

interface AddForm {
  isOpen: boolean;
  name: string;
  /** As typed. */
  amount: string;
  currency: Currency;
  /** YYYY-MM-DD; empty while the picker is incomplete. */
  date: string;
}

interface OpenPayment {
  id: string;
  /** As typed. */
  amount: string;
}

/** Money the family owes and money owed to it, with repayments and collections. */
export function DebtsView() {
  const debts = useHouseholdStore((state) => state.debtsPayable);
  const receivables = useHouseholdStore((state) => state.receivables);
  const wallets = useHouseholdStore((state) => state.wallets);
  const hidden = useHouseholdStore((state) => state.security.hideAmountsOnHome);
  const [storedTab, setStoredTab] = useViewTab('payable');
  const { isBusy, runAction } = useActionRunner();
  const [forms, setForms] = useState<Record<Tab, AddForm>>(() => {
    // Both date fields start at the day the view was opened and keep their value after an add.
    const blank = (): AddForm => ({
      isOpen: false,
      name: '',
      amount: '',
      currency: 'SYP',
      date: formatIsoDate(),
    });
    return { payable: blank(), receivables: blank() };
  });
  const [payment, setPayment] = useState<OpenPayment | null>(null);
  const [rememberedWallet, setRememberedWallet] = useState(
    () => householdStore.getState().wallets[0]?.id ?? 'wal-syp',
  );

  const tab: Tab = storedTab === 'receivables' ? 'receivables' : 'payable';
  const texts = sections[tab];
  const form = forms[tab];
  const cards = tab === 'payable' ? debts.map(debtCard) : receivables.map(receivableCard);

  const changeForm = (patch: Partial<AddForm>) =>
    setForms((current) => ({ ...current, [tab]: { ...current[tab], ...patch } }));

  const chooseTab = (next: Tab) => {
    setPayment(null);
    setStoredTab(next);
  };

  const saveRecord = () => {
    if (form.name === '' || form.amount === '') return;
    const added = tab;
    const { name, currency, date } = form;
    const originalAmount = Number(form.amount);
    void runAction(async () => {
      if (!isValidIsoDate(date)) throw new Error(texts.invalidDate);
      const store = householdStore.getState();
      const common = {
        originalAmount,
        currency,
        // The operation puts the table's current rate in place of this placeholder.
        rateAtCreation: 1,
        startDate: new Date().toISOString(),
        notes: '',
      };
      await (added === 'payable'
        ? store.addDebtPayable({ ...common, creditorName: name, dueDate: date })
        : store.addReceivable({ ...common, debtorName: name, expectedCollectionDate: date }));
      setForms((current) => ({
        ...current,
        [added]: { ...current[added], isOpen: false, name: '', amount: '' },
      }));
    });
  };

  const sendPayment = (card: CardRecord) => {
    if (payment === null) return;
    const amount = Number(payment.amount);
    if (!(amount > 0)) return;
    const settledTab = tab;
    void runAction(async () => {
      const store = householdStore.getState();
      const list: ReadonlyArray<{ id: string }> =
        settledTab === 'payable' ? store.debtsPayable : store.receivables;
      if (!list.some((record) => record.id === card.id)) throw new Error(texts.missing);
      const walletId = walletForCurrency(store.wallets, card.currency, rememberedWallet);
      await (settledTab === 'payable'
        ? store.payDebt(card.id, amount, walletId, texts.note)
        : store.collectReceivable(card.id, amount, walletId, texts.note));
      setPayment(null);
    });
  };

  const money = (amount: number, currency: string) => (
    <Money amount={amount} currency={currency} hidden={hidden} />
  );

  return (
    <section className="view-page commitments-view" aria-labelledby="debts-title">
      <ControlGroup disabled={isBusy}>
        <ViewHead
          title={viewTitle}
          titleId="debts-title"
          help={{ navId: texts.helpNavId, label: 'الديون والأموال المستحقة' }}
          subtitle="متابعة دقيقة للديون المستحقة على الأسرة والأموال الواجب تحصيلها من الغير"
          tabsLabel="نوع السجلات"
          tabs={tabs}
          tab={tab}
          onTab={chooseTab}
          aside={<StatementButton kind={texts.statementKind} />}
        />

        <div className="commitments-view__section-head">
          <h2 className="commitments-view__heading">{texts.heading}</h2>
          <button
            type="button"
            className="view-button view-button--primary"
            aria-expanded={form.isOpen}
            onClick={() => changeForm({ isOpen: !form.isOpen })}
          >
            <Plus size={16} aria-hidden="true" />
            <span>{texts.add}</span>
          </button>
        </div>

        {form.isOpen && (
          <ViewForm
            titleId={`${tab}-form-title`}
            title={texts.formTitle}
            busy={isBusy}
            onSubmit={saveRecord}
            onCancel={() => changeForm({ isOpen: false })}
            submitLabel={texts.save}
          >
            <div className="form-row">
              <input
                className="form-control"
                type="text"
                required
                aria-label={texts.namePlaceholder}
                placeholder={texts.namePlaceholder}
                value={form.name}
                onChange={(event) => changeForm({ name: event.target.value })}
              />
              <AmountInput
                label={texts.amountPlaceholder}
                placeholder={texts.amountPlaceholder}
                value={form.amount}
                onChange={(amount) => changeForm({ amount })}
              />
              <CurrencySelect
                label="العملة"
                value={form.currency}
                onChange={(currency) => changeForm({ currency })}
              />
            </div>
            <DatePartsPicker
              label={texts.dateLabel}
              value={form.date}
              onChange={(date) => changeForm({ date })}
            />
          </ViewForm>
        )}

        <div className="commitments-view__cards">
          {cards.map((card) => (
            <article
              key={card.id}
              className="commitment-card"
              aria-labelledby={`commitment-${card.id}`}
            >
              <div className="commitment-card__top">
                <h3 className="commitment-card__title" id={`commitment-${card.id}`}>
                  {card.name}
                </h3>
                <p
                  className={`commitment-card__badge commitment-card__badge--${
                    card.done ? 'done' : tab === 'payable' ? 'owed' : 'due'
                  }`}
                >
                  {card.done ? texts.doneBadge : texts.openBadge}
                </p>
              </div>
              <p className="commitment-card__line">{`${texts.dateLabel}: ${formatDateDmy(card.date)}`}</p>
              <div className="commitment-card__figures">
                <p>
                  {'المتبقي: '}
                  {money(card.remaining, card.currency)}
                </p>
                <p>
                  {'الأصل: '}
                  {money(card.original, card.currency)}
                </p>
              </div>
              <ProgressBar percent={card.progress} tone="safe" className="commitment-card__bar" />
              <div className="commitment-card__footer">
                <p>{`${texts.progress}${formatPercent(card.progress)}`}</p>
                <p>
                  {texts.settled}
                  {money(card.settled, card.currency)}
                </p>
              </div>
              <StatementButton
                kind={texts.statementKind}
                recordId={card.id}
                label={texts.cardStatement}
              />
              {!card.done && payment?.id !== card.id && (
                <button
                  type="button"
                  className="commitment-card__open"
                  onClick={() => setPayment({ id: card.id, amount: String(card.remaining) })}
                >
                  {texts.openPayment}
                </button>
              )}
              {!card.done && payment?.id === card.id && (
                <PaymentForm
                  card={card}
                  texts={texts}
                  amount={payment.amount}
                  walletId={walletForCurrency(wallets, card.currency, rememberedWallet)}
                  wallets={walletsOfCurrency(wallets, card.currency)}
                  onAmount={(amount) => setPayment({ id: card.id, amount })}
                  onWallet={setRememberedWallet}
                  onCancel={() => setPayment(null)}
                  busy={isBusy}
                  onSubmit={() => sendPayment(card)}
                />
              )}
            </article>
          ))}
        </div>
      </ControlGroup>
    </section>
  );
}

interface PaymentFormProps {
  card: CardRecord;
  texts: SectionTexts;
  amount: string;
  walletId: string;
  wallets: ReadonlyArray<{ readonly id: string; readonly name: string }>;
  busy: boolean;
  onAmount: (amount: string) => void;
  onWallet: (walletId: string) => void;
  onCancel: () => void;
  onSubmit: () => void;
}

function PaymentForm({
  card,
  texts,
  amount,
  walletId,
  wallets,
  onWallet,
  ...form
}: PaymentFormProps) {
  // Without a wallet of the currency the one empty choice keeps the form from being sent.
  const choices: ReadonlyArray<readonly [string, string]> =
    wallets.length === 0
      ? [['', 'أنشئ محفظة بنفس العملة']]
      : wallets.map((wallet) => [wallet.id, texts.walletPrefix + wallet.name]);
  return (
    <ViewForm
      titleId={`payment-${card.id}-title`}
      title={texts.paymentTitle}
      busy={form.busy}
      onSubmit={form.onSubmit}
      onCancel={form.onCancel}
      submitLabel={texts.paymentSave}
    >
      <div className="form-row">
        <AmountInput
          label={`${texts.paymentAmount} (${card.currency})`}
          placeholder={texts.paymentAmount}
          max={card.remaining}
          value={amount}
          onChange={form.onAmount}
        />
        <SelectControl
          required
          aria-label={`المحفظة (${card.currency})`}
          value={walletId}
          options={choices}
          onChange={onWallet}
        />
      </div>
    </ViewForm>
  );
}
