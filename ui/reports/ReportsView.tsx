import { ChartColumn, FileDown, Loader2, Printer } from 'lucide-react';
import { useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { householdStore, type HouseholdState } from '../core/householdStore';
import { reportFigures, type ReportInput, type ReportPeriod } from '../core/reportFigures';
import { statementKindLabels, statementKinds } from '../core/statements';
import { showsNegative } from '../core/money';
import { moneyText } from '../shell/Money';
import { StatusLine } from '../shell/StatusLine';
import { ViewTabBar, type ViewHeadTab } from '../shell/ViewHead';
import { ViewHeader } from '../shell/ViewPage';
import { useHouseholdStore } from '../shell/hooks';
import { ExpenseDonutChart, TotalsBarChart } from './ReportCharts';
import { exportFinancialReport } from '../shell/reportOutput';
import { StatementButton } from '../shell/StatementButton';
import { categoryNameMap, exportTransactionsCsv } from '../core/transactionsCsv';
import './ReportsView.css';

export const reportTitle = 'تقرير تحليلي مالي شامل';
export const exportRunningText = 'جار تجهيز التقرير؛ أكمل نافذة الحفظ أو الطباعة.';

type ExportKind = 'pdf' | 'csv';
type MessageKind = 'info' | 'success' | 'error';
interface Message {
  kind: MessageKind;
  text: string;
}

const periodChoices: ReadonlyArray<ViewHeadTab<ReportPeriod>> = [
  { value: 'month', label: 'الشهر الحالي' },
  { value: 'year', label: 'السنة الحالية' },
  { value: 'all', label: 'جميع الأوقات' },
];

const exportButtons: ReadonlyArray<readonly [ExportKind, string, string]> = [
  ['csv', 'تصدير CSV', 'view-button'],
  ['pdf', 'تصدير تقرير PDF / طباعة', 'view-button view-button--primary'],
];

/** What an export's answer means to the user. */
export function exportOutcome(kind: ExportKind, result: string | null): Message {
  if (result === null) return { kind: 'info', text: 'تم إلغاء الحفظ. لم يُحفظ أي ملف.' };
  if (kind === 'pdf' && result === 'print-dialog') {
    return {
      kind: 'info',
      text: 'تم طلب نافذة الطباعة. لا يتيح المتصفح التحقق من الحفظ أو الإلغاء؛ تأكد من النتيجة في نافذة الطباعة.',
    };
  }
  return { kind: 'success', text: `تم حفظ ملف ${kind === 'pdf' ? 'PDF' : 'CSV'} في: ${result}` };
}

/** A failed export in the user's words, with the reason when there is one. */
export function exportFailure(error: unknown): Message {
  let reason = '';
  if (typeof error === 'string') reason = error;
  else if (typeof error === 'object' && error !== null) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string') reason = message;
  }
  return {
    kind: 'error',
    text: reason ? `تعذر تصدير التقرير: ${reason}` : 'تعذر تصدير التقرير. يرجى المحاولة مجددًا.',
  };
}

function reportInput(
  state: Pick<HouseholdState, 'transactions' | 'categories' | 'familyProfile'>,
): ReportInput {
  return {
    transactions: state.transactions,
    categories: state.categories,
    monthStartDay: state.familyProfile.monthStartDay,
  };
}

/** Where the family's money went in a period, with its charts, exports and the statements. */
export function ReportsView() {
  // Only what the figures read: typing in the header's search does not redraw the view.
  const state = useHouseholdStore(
    useShallow((s) => ({
      transactions: s.transactions,
      categories: s.categories,
      familyProfile: s.familyProfile,
      hidden: s.security.hideAmountsOnHome,
    })),
  );
  const [period, setPeriod] = useState<ReportPeriod>('month');
  const [running, setRunning] = useState<ExportKind | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  // Guards synchronously, before React has drawn the running state.
  const exporting = useRef(false);

  const figures = reportFigures(reportInput(state), period);
  const money = (amount: number) => moneyText(amount, 'SYP', state.hidden);

  const runExport = async (kind: ExportKind) => {
    if (exporting.current) return;
    exporting.current = true;
    setRunning(kind);
    setMessage(null);
    try {
      // The rows as they are now, for the period shown.
      const current = householdStore.getState();
      const shown = reportFigures(reportInput(current), period);
      const result =
        kind === 'pdf'
          ? await exportFinancialReport(reportTitle, shown.totals, shown.rows, {
              familyName: current.familyProfile.name,
              period: shown.label,
            })
          : await exportTransactionsCsv(shown.rows, categoryNameMap(current.categories));
      setMessage(exportOutcome(kind, result));
    } catch (error) {
      setMessage(exportFailure(error));
    } finally {
      exporting.current = false;
      setRunning(null);
    }
  };

  const { totals } = figures;
  const tiles: ReadonlyArray<readonly [string, number, 'income' | 'expense' | 'average']> = [
    ['إجمالي الدخل', totals.income, 'income'],
    ['إجمالي المصروف', totals.expense, 'expense'],
    ['صافي الحركة الوفر', totals.net, showsNegative(totals.net) ? 'expense' : 'income'],
    ['متوسط الإنفاق اليومي', figures.dailyAverage, 'average'],
  ];

  const busy = running !== null;
  const shownMessage: Message | null = busy ? { kind: 'info', text: exportRunningText } : message;
  return (
    <div className="view-page reports-view">
      <section className="reports-view__heading" aria-labelledby="reports-title">
        <ViewHeader
          titleId="reports-title"
          title="التقارير المالية والرسوم البيانية"
          icon={<ChartColumn className="reports-view__title-icon" size={26} aria-hidden="true" />}
          help={{ navId: 'reports', label: 'التقارير والتحليلات' }}
          subtitle="تحليل بصري وتفصيلي لحركة الإنفاق والدخل والادخار للأسرة"
        />
        <p className="reports-view__family">{`${state.familyProfile.name} — ${figures.label}`}</p>
      </section>

      <div className="reports-view__toolbar">
        <ViewTabBar
          label="فترة التحليل"
          tabs={periodChoices}
          tab={period}
          onTab={setPeriod}
          disabled={busy}
        />
        <div className="reports-view__exports">
          {exportButtons.map(([kind, text, className]) => (
            <button
              key={kind}
              type="button"
              className={className}
              title={text}
              disabled={busy}
              onClick={() => void runExport(kind)}
            >
              {running === kind ? (
                <Loader2 className="reports-view__spinner" size={16} aria-hidden="true" />
              ) : kind === 'pdf' ? (
                <Printer size={16} aria-hidden="true" />
              ) : (
                <FileDown size={16} aria-hidden="true" />
              )}
              <span>{text}</span>
            </button>
          ))}
        </div>
      </div>

      {shownMessage !== null && (
        <StatusLine
          text={shownMessage.text}
          tone={shownMessage.kind}
          role={shownMessage.kind === 'error' ? 'alert' : 'status'}
        />
      )}

      <section className="reports-statements" aria-labelledby="reports-statements-title">
        <h2 className="reports-statements__title" id="reports-statements-title">
          مركز كشوف المتابعة
        </h2>
        <p className="reports-statements__text">
          اختر قسمًا لمعاينة كشفه فقط ثم طباعته أو حفظ PDF أو مشاركة نصه. هذه كشوف متابعة مستقلة عن
          فلتر التحليل أعلاه؛ مقارنة الميزانيات للشهر الحالي حصرًا.
        </p>
        <div className="reports-statements__buttons">
          {statementKinds.map((kind) => (
            <StatementButton key={kind} kind={kind} label={statementKindLabels[kind]} />
          ))}
        </div>
      </section>

      <section className="reports-tiles" aria-label="أرقام الفترة">
        {tiles.map(([label, amount, tone]) => (
          <div key={label} className={`report-tile report-tile--${tone}`}>
            <p className="report-tile__label">{label}</p>
            <p className="report-tile__value">
              <bdi>{money(amount)}</bdi>
            </p>
          </div>
        ))}
      </section>

      <div className="reports-charts">
        <section className="reports-card" aria-labelledby="reports-bars-title">
          <h2 className="reports-card__title" id="reports-bars-title">
            مقارنة الدخل بالمصروف والوفر
          </h2>
          <TotalsBarChart data={figures.bars} hidden={state.hidden} />
        </section>
        <section className="reports-card" aria-labelledby="reports-donut-title">
          <h2 className="reports-card__title" id="reports-donut-title">
            توزيع المصاريف حسب التصنيفات
          </h2>
          {figures.slices.length === 0 ? (
            <p className="reports-card__empty">لا توجد مصاريف بالمفردات المختارة</p>
          ) : (
            <ExpenseDonutChart data={figures.slices} hidden={state.hidden} />
          )}
        </section>
      </div>
    </div>
  );
}
