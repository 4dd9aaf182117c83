import { useVirtualizer } from '@tanstack/react-virtual';
import {
  ArrowDownCircle,
  ArrowUpCircle,
  FileDown,
  Pencil,
  Plus,
  Printer,
  Trash2,
} from 'lucide-react';
import { useCallback, useMemo, useRef, useState } from 'react';
import { formatDateTimeDmy } from '../core/dates';
import { errorText } from '../core/errorText';
import { householdStore } from '../core/householdStore';
import type { Transaction, TransactionRow } from '../core/model';
import { formatMoney, formatPlainRate, showsNegative } from '../core/money';
import {
  allRowsFilters,
  createLogQuery,
  isProtectedTransaction,
  logFilterDescription,
  type LogFilters,
} from '../core/transactionLog';
import { exportFinancialReport } from '../shell/reportOutput';
import { categoryNameMap, exportTransactionsCsv } from '../core/transactionsCsv';
import { currencyChoices } from '../shell/currencyChoices';
import { SelectControl } from '../shell/FormField';
import { IconButton } from '../shell/IconButton';
import { Money } from '../shell/Money';
import { ViewHeader } from '../shell/ViewPage';
import { StatusLine } from '../shell/StatusLine';
import { TypedWordConfirm } from '../shell/TypedWordConfirm';
import { useHouseholdStore } from '../shell/hooks';
import './TransactionsView.css';

export const exportFailureLeadIn = 'تعذر التصدير: ';
const preparingText = 'جار تجهيز الملف...';

/** The status after an export: the outcome in the user's words. */
export function exportOutcomeText(kind: 'PDF' | 'CSV', result: string | null): string {
  if (result === null) return 'تم إلغاء الحفظ؛ لم يُحفظ أي ملف.';
  if (result === 'print-dialog') return 'تم طلب نافذة الطباعة؛ تأكد من الحفظ أو الإلغاء داخلها.';
  return `تم حفظ ملف ${kind} في: ${result}`;
}

/** The lead-in once: an exporter's message may carry it already. */
export function exportFailureText(error: unknown): string {
  const text = errorText(error);
  return text.startsWith(exportFailureLeadIn) ? text : exportFailureLeadIn + text;
}

const typeChoices: ReadonlyArray<readonly [LogFilters['type'], string]> = [
  ['all', 'جميع الحركات المالية'],
  ['expense', 'المصاريف فقط (-)'],
  ['income', 'الدخل فقط (+)'],
  ['transfer', 'التحويلات بين المحافظ'],
];
const logCurrencyChoices: ReadonlyArray<readonly [LogFilters['currency'], string]> = [
  ['all', 'جميع العملات'],
  ...currencyChoices,
];

const exportButtons = [
  ['CSV', 'تصدير CSV', 'تصدير ملف CSV', FileDown],
  ['PDF', 'طباعة PDF', 'طباعة تقرير PDF', Printer],
] as const;

const transferLabel = 'تحويل بين محافظ؛ يُدار من شاشة المحافظ حفاظًا على الرصيدين.';
const linkedLabel = 'قيد مرتبط؛ تُراجع تسويته من قسمه الأصلي حفاظًا على الرصيد.';
// A row is at least this high; one whose texts wrap (a narrow window, a long payee) grows. Rows of
// the least height measure as estimated, so only the taller ones make the list lay out again.
const rowHeightPx = 92;

/** The transaction log: filters, search, totals of what is shown, edits, deletions, exports. */
export function TransactionsView() {
  const transactions = useHouseholdStore((state) => state.transactions);
  const categories = useHouseholdStore((state) => state.categories);
  const members = useHouseholdStore((state) => state.familyMembers);
  const wallets = useHouseholdStore((state) => state.wallets);
  const searchQuery = useHouseholdStore((state) => state.searchQuery);
  const hidden = useHouseholdStore((state) => state.security.hideAmountsOnHome);
  const isSaving = useHouseholdStore((state) => state.isSaving);

  const [filters, setFilters] = useState<LogFilters>(allRowsFilters);
  const [status, setStatus] = useState('');
  const [pendingDeletion, setPendingDeletion] = useState<TransactionRow | null>(null);
  const [isDeleting, setIsDeleting] = useState(false);
  const [isExporting, setIsExporting] = useState(false);
  const exporting = useRef(false);

  const [query] = useState(createLogQuery);
  const { rows, totals } = query.run(transactions, categories, filters, searchQuery);

  const names = useMemo(() => {
    const byId = (list: ReadonlyArray<{ readonly id: string; readonly name: string }>) =>
      new Map(list.map((item) => [item.id, item.name]));
    return { categories: byId(categories), members: byId(members), wallets: byId(wallets) };
  }, [categories, members, wallets]);

  const listRef = useRef<HTMLDivElement>(null);
  // The view is not memoised by a compiler; the virtualizer re-renders it when the range moves.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => listRef.current,
    estimateSize: () => rowHeightPx,
    getItemKey: (index) => rows[index].id,
    overscan: 6,
  });

  const setFilter = <K extends keyof LogFilters>(key: K, value: LogFilters[K]) =>
    setFilters((current) => ({ ...current, [key]: value }));

  const runExport = async (kind: 'PDF' | 'CSV') => {
    // A second press while one runs is ignored.
    if (exporting.current) return;
    exporting.current = true;
    setIsExporting(true);
    setStatus(preparingText);
    try {
      const state = householdStore.getState();
      const shown = query.run(state.transactions, state.categories, filters, state.searchQuery);
      const result =
        kind === 'PDF'
          ? await exportFinancialReport('سجل العمليات المالية', shown.totals, shown.rows, {
              familyName: state.familyProfile.name,
              period: `جميع الأوقات — ${logFilterDescription(
                filters,
                state.categories,
                state.familyMembers,
                state.searchQuery,
              )}`,
            })
          : await exportTransactionsCsv(shown.rows, categoryNameMap(state.categories));
      setStatus(exportOutcomeText(kind, result));
    } catch (error) {
      setStatus(exportFailureText(error));
    } finally {
      exporting.current = false;
      setIsExporting(false);
    }
  };

  const askDeletion = useCallback((row: TransactionRow) => setPendingDeletion(row), []);

  const confirmDeletion = async () => {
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

  const exportDisabled = isExporting || isSaving;

  return (
    <section className="ledger-view" aria-labelledby="ledger-title">
      <ViewHeader
        titleId="ledger-title"
        title="سجل العمليات والحركات المالية"
        help={{ navId: 'transactions', label: 'سجل العمليات' }}
        subtitle="تتبع دقيق للمصاريف والدخل مع فلترة بحث وتصدير تقارير"
      >
        {exportButtons.map(([kind, label, title, Icon]) => (
          <button
            key={kind}
            type="button"
            className="view-button"
            title={title}
            disabled={exportDisabled}
            onClick={() => void runExport(kind)}
          >
            <Icon size={16} aria-hidden="true" />
            <span>{label}</span>
          </button>
        ))}
        <button
          type="button"
          className="view-button view-button--primary"
          onClick={() => householdStore.getState().setIsQuickAddOpen(true)}
        >
          <Plus size={16} aria-hidden="true" />
          <span>إضافة عملية</span>
        </button>
      </ViewHeader>

      <div className="ledger-view__filters" role="group" aria-labelledby="ledger-filters-title">
        <p className="ledger-view__filters-title" id="ledger-filters-title">
          خيارات التصفية والفلترة السريعة:
        </p>
        <div className="ledger-view__filter-row">
          <SelectControl
            aria-label="نوع الحركة"
            value={filters.type}
            options={typeChoices}
            onChange={(type) => setFilter('type', type as LogFilters['type'])}
          />
          <SelectControl
            aria-label="التصنيف"
            value={filters.categoryId}
            options={[['all', 'جميع التصنيفات'], ...categories.map((c) => [c.id, c.name] as const)]}
            onChange={(categoryId) => setFilter('categoryId', categoryId)}
          />
          <SelectControl
            aria-label="فرد الأسرة"
            value={filters.memberId}
            options={[['all', 'جميع أفراد الأسرة'], ...members.map((m) => [m.id, m.name] as const)]}
            onChange={(memberId) => setFilter('memberId', memberId)}
          />
          <SelectControl
            aria-label="العملة"
            value={filters.currency}
            options={logCurrencyChoices}
            onChange={(currency) => setFilter('currency', currency as LogFilters['currency'])}
          />
        </div>
      </div>

      <div className="ledger-view__totals">
        {(
          [
            ['إجمالي الدخل بالمجموعة', totals.income, 'income'],
            ['إجمالي المصروف بالمجموعة', totals.expense, 'expense'],
            ['صافي الحركة', totals.net, showsNegative(totals.net) ? 'expense' : 'income'],
          ] as const
        ).map(([label, amount, tone]) => (
          <div key={label} className="ledger-total">
            <span className="ledger-total__label">{label}</span>
            <Money
              className={`ledger-total__value ledger-total__value--${tone}`}
              amount={amount}
              hidden={hidden}
            />
          </div>
        ))}
      </div>

      <StatusLine text={status} />

      {rows.length === 0 ? (
        <p className="ledger-view__empty">لا توجد عمليات تطابق خيارات التصفية المختارة.</p>
      ) : (
        <div
          className="ledger-list"
          ref={listRef}
          tabIndex={0}
          role="region"
          aria-label="العمليات المعروضة"
        >
          <ul className="ledger-list__inner" style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map((item) => {
              const row = rows[item.index];
              return (
                <li
                  key={item.key}
                  ref={virtualizer.measureElement}
                  data-index={item.index}
                  className="ledger-list__item"
                  aria-setsize={rows.length}
                  aria-posinset={item.index + 1}
                  style={{ minHeight: rowHeightPx, transform: `translateY(${item.start}px)` }}
                >
                  <LogRow
                    row={row}
                    categoryName={names.categories.get(row.categoryId)}
                    memberName={
                      row.memberId === undefined ? undefined : names.members.get(row.memberId)
                    }
                    walletName={names.wallets.get(row.walletId)}
                    hidden={hidden}
                    editDisabled={isSaving}
                    deleteDisabled={isSaving || isDeleting}
                    onDelete={askDeletion}
                  />
                </li>
              );
            })}
          </ul>
        </div>
      )}

      {pendingDeletion && (
        <TypedWordConfirm
          title="تأكيد حذف العملية"
          word="احذف"
          inputLabel="اكتب «احذف» لتأكيد العملية"
          confirmLabel="تأكيد الحذف"
          busyLabel="جار الحذف..."
          cancelLabel="رجوع دون حذف"
          busy={isDeleting}
          onConfirm={() => void confirmDeletion()}
          onCancel={() => setPendingDeletion(null)}
        >
          <p>
            المبلغ:{' '}
            <bdi>{formatMoney(pendingDeletion.amount, pendingDeletion.originalCurrency)}</bdi>
          </p>
          <p>التاريخ: {formatDateTimeDmy(pendingDeletion.date)}</p>
          <p>التصنيف: {names.categories.get(pendingDeletion.categoryId) ?? 'غير مصنف'}</p>
          {pendingDeletion.notes ? <p>البيان: {pendingDeletion.notes}</p> : null}
          <p className="typed-confirm__warning">
            سيُعاد رصيد المحفظة إلى ما كان عليه قبل هذه العملية، ولا يمكن التراجع بعد الحذف.
          </p>
        </TypedWordConfirm>
      )}
    </section>
  );
}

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

function LogRow({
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
