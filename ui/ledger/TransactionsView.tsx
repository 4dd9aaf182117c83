import { useVirtualizer } from '@tanstack/react-virtual';
import { FileDown, Plus, Printer } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { errorText } from '../core/errorText';
import { householdStore } from '../core/householdStore';
import { showsNegative } from '../core/money';
import {
  allRowsFilters,
  createLogQuery,
  logFilterDescription,
  type LogFilters,
} from '../core/transactionLog';
import { categoryNameMap, exportTransactionsCsv } from '../core/transactionsCsv';
import { Money } from '../shell/Money';
import { exportFinancialReport } from '../shell/reportOutput';
import { StatusLine } from '../shell/StatusLine';
import { ViewHeader } from '../shell/ViewPage';
import { useHouseholdStore } from '../shell/hooks';
import { LogFilterBar } from './LogFilterBar';
import { LogRow } from './LogRow';
import { TransactionDeletionConfirm, useTransactionDeletion } from './TransactionDeletion';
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

const exportButtons = [
  ['CSV', 'تصدير CSV', 'تصدير ملف CSV', FileDown],
  ['PDF', 'طباعة PDF', 'طباعة تقرير PDF', Printer],
] as const;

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
  const [isExporting, setIsExporting] = useState(false);
  const exporting = useRef(false);

  const deletion = useTransactionDeletion(setStatus);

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

      <LogFilterBar filters={filters} setFilter={setFilter} />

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
                    deleteDisabled={isSaving || deletion.isDeleting}
                    onDelete={deletion.ask}
                  />
                </li>
              );
            })}
          </ul>
        </div>
      )}

      <TransactionDeletionConfirm deletion={deletion} categoryNames={names.categories} />
    </section>
  );
}
