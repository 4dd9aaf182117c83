import { CalendarClock, CalendarDays, Plus } from 'lucide-react';
import { useMemo, useState, type ReactNode } from 'react';
import { formatDateDmy } from '../core/dates';
import type { AnnualExpense, DeepReadonly, RecurringExpense, Transaction } from '../core/model';
import {
  annualFigures,
  hasMixedCurrencyAnnualPayments,
  isCurrentCyclePaid,
  linkedTransactionsLookup,
  monthlyEstimate,
  nextDueDate,
  obligationDeleteBlocker,
  paymentUndoBlocker,
} from '../core/obligations';
import { Money } from '../shell/Money';
import { ViewHead, type ViewHeadTab } from '../shell/ViewHead';
import { useActionRunner, useHouseholdStore, useViewTab } from '../shell/hooks';
import { ControlGroup } from '../shell/ViewPage';
import { ObligationDialog } from './ObligationDialog';
import {
  frequencyLabels,
  type Household,
  useHousehold,
  type ObligationKind,
  type ObligationRequest,
} from './obligationForm';
import './commitments.css';

const viewTitle = 'المصاريف الدورية والالتزامات السنوية';

const tabs: ReadonlyArray<ViewHeadTab<ObligationKind> & { heading: string; add: string }> = [
  {
    value: 'recurring',
    label: 'المصاريف الدورية',
    icon: CalendarDays,
    heading: 'جدول الفواتير والاشتراكات الدورية',
    add: 'إضافة التزام دوري',
  },
  {
    value: 'annual',
    label: 'السنوية والموسمية',
    icon: CalendarClock,
    heading: 'جدول التكاليف السنوية والموسمية',
    add: 'إضافة التزام سنوي',
  },
];

type Open = (request: ObligationRequest) => void;

interface CardContext {
  /** The household with only the transactions linked to the obligation asked about. */
  ownData: (kind: ObligationKind, id: string) => Household;
  hidden: boolean;
  /** Every control is disabled. */
  locked: boolean;
  open: Open;
  categoryName: (id: string) => string;
}

/** The next cycle's due date, or null when the bill's date or frequency gives none. */
function nextDateOf(record: DeepReadonly<RecurringExpense>): string | null {
  try {
    return nextDueDate(record.dueDate, record.frequency);
  } catch {
    return null;
  }
}

/** Recurring bills and annual costs: their cycles, payments, undoing and deleting. */
export function ObligationsView() {
  const data = useHousehold();
  const hidden = useHouseholdStore((state) => state.security.hideAmountsOnHome);
  const isSaving = useHouseholdStore((state) => state.isSaving);
  const [tab, setTab] = useViewTab('recurring');
  const runner = useActionRunner();
  const [request, setRequest] = useState<ObligationRequest | null>(null);
  // A new key per opening: the dialog starts over with the obligation's fields each time.
  const [opening, setOpening] = useState(0);

  const kind: ObligationKind = tab === 'annual' ? 'annual' : 'recurring';
  const shown = tabs.find((t) => t.value === kind)!;
  const locked = runner.isBusy || isSaving;
  const categoryNames = new Map(data.categories.map((c) => [c.id, c.name]));
  // Every card asks several questions of its own payments: the log is grouped once per change.
  const { transactions } = data;
  const linkedOf = useMemo(() => linkedTransactionsLookup({ transactions }), [transactions]);

  const open: Open = (next) => {
    setOpening((count) => count + 1);
    setRequest(next);
  };
  const context: CardContext = {
    ownData: (ownKind, id) => ({ ...data, transactions: linkedOf(ownKind, id) }),
    hidden,
    locked,
    open,
    categoryName: (id) => categoryNames.get(id) ?? '',
  };

  const cards =
    kind === 'recurring'
      ? data.recurringExpenses.map((record) => (
          <RecurringCard key={record.id} record={record} context={context} />
        ))
      : data.annualExpenses.map((record) => (
          <AnnualCard key={record.id} record={record} context={context} />
        ));

  return (
    <section className="view-page commitments-view" aria-labelledby="obligations-title">
      <ControlGroup disabled={locked}>
        <ViewHead
          title={viewTitle}
          titleId="obligations-title"
          help={{ navId: `obligations-${kind}`, label: viewTitle }}
          subtitle="السداد يخصم من المحفظة المختارة؛ بدء دورة جديدة أو تسجيل التزام لا يخصم أي مبلغ."
          tabsLabel="نوع الالتزامات"
          tabs={tabs}
          tab={kind}
          onTab={setTab}
        />

        <div className="commitments-view__section-head">
          <h2 className="commitments-view__heading">{shown.heading}</h2>
          <button
            type="button"
            className="view-button view-button--primary"
            onClick={() => open({ action: 'edit', kind })}
          >
            <Plus size={16} aria-hidden="true" />
            <span>{shown.add}</span>
          </button>
        </div>

        {cards.length === 0 ? (
          <p className="commitments-view__empty">
            لا توجد التزامات في هذا التبويب. أضف التزامًا للبدء.
          </p>
        ) : (
          <div className="commitments-view__cards">{cards}</div>
        )}
      </ControlGroup>

      {request !== null && (
        <ObligationDialog
          key={opening}
          request={request}
          runner={runner}
          locked={locked}
          onClose={() => setRequest(null)}
        />
      )}
    </section>
  );
}

interface ObligationCardProps {
  id: string;
  title: string;
  meta: string;
  amount: ReactNode;
  /** Nothing is due now: the card is framed neutral, else amber. */
  settled: boolean;
  children: ReactNode;
}

function ObligationCard({ id, title, meta, amount, settled, children }: ObligationCardProps) {
  return (
    <article
      className={`commitment-card commitment-card--${settled ? 'paid' : 'due'}`}
      aria-labelledby={`obligation-${id}`}
    >
      <div className="commitment-card__top">
        <div>
          <h3 className="commitment-card__title" id={`obligation-${id}`}>
            {title}
          </h3>
          <p className="commitment-card__meta">{meta}</p>
        </div>
        <p className="commitment-card__amount">{amount}</p>
      </div>
      {children}
    </article>
  );
}

function RecurringCard({
  record,
  context,
}: {
  record: DeepReadonly<RecurringExpense>;
  context: CardContext;
}) {
  const { hidden, open } = context;
  const data = context.ownData('recurring', record.id);
  const paid = isCurrentCyclePaid(data, record);
  const next = nextDateOf(record);
  const category = context.categoryName(record.categoryId);
  const request = (action: ObligationRequest['action']) =>
    open({ action, kind: 'recurring', id: record.id });
  return (
    <ObligationCard
      id={record.id}
      title={record.title}
      meta={
        category === ''
          ? frequencyLabels[record.frequency]
          : `${category} — ${frequencyLabels[record.frequency]}`
      }
      amount={<Money amount={record.expectedAmount} currency={record.currency} hidden={hidden} />}
      settled={paid}
    >
      <p className={`commitment-card__badge commitment-card__badge--${paid ? 'paid' : 'due'}`}>
        {paid ? 'تم دفع الدورة الحالية' : 'مستحق الدفع'}
      </p>
      <p className="commitment-card__line">{`الاستحقاق: ${formatDateDmy(record.dueDate)}`}</p>
      {record.lastPaidDate !== undefined && record.lastPaidDate !== '' && (
        <p className="commitment-card__line">{`آخر دفع مسجل: ${formatDateDmy(record.lastPaidDate)}`}</p>
      )}
      {record.notes !== undefined && record.notes !== '' && (
        <p className="commitment-card__notes">{record.notes}</p>
      )}
      {paid ? (
        <div className="commitment-card__cycle">
          {next !== null && (
            <p className="commitment-card__line">
              {`الدورة التالية: ${formatDateDmy(next)} — لا تبدأ تلقائيًا.`}
            </p>
          )}
          <button
            type="button"
            className="commitment-card__primary"
            disabled={next === null || record.status !== 'paid'}
            onClick={() => request('next')}
          >
            بدء الدورة التالية
          </button>
        </div>
      ) : (
        <div className="commitment-card__cycle">
          <button type="button" className="commitment-card__primary" onClick={() => request('pay')}>
            سداد الدورة الحالية
          </button>
        </div>
      )}
      <EditAndDelete kind="recurring" id={record.id} data={data} context={context} />
      <PaymentLog kind="recurring" id={record.id} data={data} context={context} />
    </ObligationCard>
  );
}

function AnnualCard({
  record,
  context,
}: {
  record: DeepReadonly<AnnualExpense>;
  context: CardContext;
}) {
  const { hidden, open } = context;
  const data = context.ownData('annual', record.id);
  const { paid, remaining } = annualFigures(data, record);
  const state = remaining === 0 ? 'مسدد بالكامل' : paid > 0 ? 'مسدد جزئيًا' : 'غير مسدد';
  const money = (amount: number) => (
    <Money amount={amount} currency={record.currency} hidden={hidden} />
  );
  return (
    <ObligationCard
      id={record.id}
      title={record.title}
      meta={context.categoryName(record.categoryId)}
      amount={money(record.totalAmount)}
      settled={remaining === 0}
    >
      <p className="commitment-card__line">
        {`الاستحقاق: ${formatDateDmy(record.targetDate)} — ${state}`}
      </p>
      <div className="commitment-card__figures">
        <p>
          {'المدفوع: '}
          {money(paid)}
        </p>
        <p>
          {'المتبقي: '}
          {money(remaining)}
        </p>
      </div>
      {hasMixedCurrencyAnnualPayments(data, record.id, record.currency) && (
        <p className="commitment-card__warning">
          {`توجد دفعات مسجّلة بعملة أخرى؛ الأرقام أعلاه تجمع دفعات ${record.currency} وحدها لأن جمع عملات مختلفة غير ممكن محاسبيًا. راجع سجل الدفعات أدناه للتفاصيل.`}
        </p>
      )}
      <div className="commitment-card__estimate">
        <p>
          {'العبء الشهري التقديري: '}
          {money(monthlyEstimate(remaining, record.targetDate))}
        </p>
        <p className="commitment-card__hint">
          المتبقي مقسومًا على الأشهر حتى تاريخ الاستحقاق — تقدير للتخطيط فقط، ليس دفعة ولا خصمًا من
          المحفظة.
        </p>
      </div>
      {record.notes !== undefined && record.notes !== '' && (
        <p className="commitment-card__notes">{record.notes}</p>
      )}
      {remaining > 0 && (
        <div className="commitment-card__cycle">
          <button
            type="button"
            className="commitment-card__primary"
            onClick={() => open({ action: 'pay', kind: 'annual', id: record.id })}
          >
            سداد جزئي أو كامل
          </button>
        </div>
      )}
      <EditAndDelete kind="annual" id={record.id} data={data} context={context} />
      <PaymentLog kind="annual" id={record.id} data={data} context={context} />
    </ObligationCard>
  );
}

interface RecordProps {
  kind: ObligationKind;
  id: string;
  /** The card's `ownData`. */
  data: Household;
  context: CardContext;
}

function EditAndDelete({ kind, id, data, context }: RecordProps) {
  const blocker = obligationDeleteBlocker(data, kind, id);
  return (
    <div className="commitment-card__manage">
      <div className="commitment-card__buttons">
        <button
          type="button"
          className="commitment-card__secondary"
          onClick={() => context.open({ action: 'edit', kind, id })}
        >
          تعديل
        </button>
        <button
          type="button"
          className="commitment-card__delete"
          disabled={blocker !== null}
          title={blocker ?? 'حذف الالتزام غير المسدد'}
          onClick={() => context.open({ action: 'delete', kind, id })}
        >
          حذف
        </button>
      </div>
      {blocker !== null && <p className="commitment-card__blocker">{blocker}</p>}
    </div>
  );
}

function PaymentLog({ kind, id, data, context }: RecordProps) {
  const { hidden } = context;
  const payments = data.transactions;
  return (
    <details className="obligation-log">
      <summary className="obligation-log__summary">{`سجل الدفعات (${payments.length})`}</summary>
      {payments.length === 0 ? (
        <p className="obligation-log__empty">
          لا توجد حركات سداد مرتبطة. السجلات القديمة لا تنشئ دفعات أو خصمًا بأثر رجعي.
        </p>
      ) : (
        <ul className="obligation-log__list">
          {payments.map((payment) => (
            <PaymentEntry
              key={payment.id}
              payment={payment}
              kind={kind}
              id={id}
              data={data}
              hidden={hidden}
              open={context.open}
            />
          ))}
        </ul>
      )}
    </details>
  );
}

function PaymentEntry({
  payment,
  kind,
  id,
  data,
  hidden,
  open,
}: {
  payment: DeepReadonly<Transaction>;
  kind: ObligationKind;
  id: string;
  data: Household;
  hidden: boolean;
  open: Open;
}) {
  const wallet = data.wallets.find((w) => w.id === payment.walletId);
  const blocker = paymentUndoBlocker(data, payment);
  return (
    <li className="obligation-log__entry">
      <p className="obligation-log__row">
        <span>{formatDateDmy(payment.date)}</span>
        <Money amount={payment.amount} currency={payment.originalCurrency} hidden={hidden} />
      </p>
      <p className="obligation-log__detail">
        {`${wallet?.name ?? 'المحفظة الأصلية غير موجودة'} — ${
          payment.type === 'expense' ? 'مصروف' : 'حركة مرتبطة'
        }`}
      </p>
      {payment.obligationDueDate !== undefined && (
        <p className="obligation-log__detail">
          {`استحقاق الدورة: ${formatDateDmy(payment.obligationDueDate)}`}
        </p>
      )}
      {blocker !== null ? (
        <p className="obligation-log__blocker">{blocker}</p>
      ) : (
        <button
          type="button"
          className="obligation-log__undo"
          onClick={() => open({ action: 'undo', kind, id, transactionId: payment.id })}
        >
          إلغاء الدفعة وتصحيح الرصيد
        </button>
      )}
    </li>
  );
}
