import { ArrowDownCircle, ArrowUpCircle, Pencil } from 'lucide-react';
import type { ReactNode } from 'react';
import { budgetLevel } from '../core/budgetFigures';
import { budgetBadgeText, type DashboardFigures } from '../core/dashboardFigures';
import { formatDateDmy } from '../core/dates';
import { householdStore } from '../core/householdStore';
import type { Transaction } from '../core/model';
import type { ViewId } from '../core/navigation';
import { barWidth, formatPercent } from '../core/percent';
import { isProtectedTransaction } from '../core/transactionLog';
import { IconButton } from '../shell/IconButton';

const protectedTitle = 'هذه الحركة محمية؛ تُدار من قسمها الأصلي';

/** Writes an amount the dashboard's way: masked with the dashboard's mask while hidden. */
export type DashboardMoney = (
  amount: number,
  currency?: string,
  className?: string,
  sign?: string,
) => ReactNode;

interface PanelProps {
  figures: DashboardFigures;
  money: DashboardMoney;
  onOpen: (view: ViewId) => void;
}

/** The month's use of the overall budget and the categories that took most. */
export function BudgetPanel({ figures, money, onOpen }: PanelProps) {
  const level = budgetLevel(figures.budgetUsage);
  return (
    <section className="dashboard-panel" aria-labelledby="dashboard-budget-title">
      <div className="dashboard-panel__head">
        <h2 className="dashboard-panel__title" id="dashboard-budget-title">
          استهلاك الميزانية الشهرية العامة
        </h2>
        <button type="button" className="dashboard-panel__link" onClick={() => onOpen('budgets')}>
          تعديل الميزانية ←
        </button>
      </div>
      {figures.hasOverallBudget ? (
        <>
          <div className="dashboard-budget__figures">
            <p>المصروف الحالي: {money(figures.monthExpense)}</p>
            <p>الحد المحدد: {money(figures.budgetLimit)}</p>
          </div>
          <div className="dashboard-budget__track">
            <div
              className={`dashboard-budget__bar dashboard-budget__bar--${level}`}
              style={{ width: `${barWidth(figures.budgetUsage)}%` }}
            />
          </div>
          <div className="dashboard-budget__footer">
            <p>
              نسبة الاستهلاك: <bdi dir="ltr">{formatPercent(figures.budgetUsage)}</bdi>
            </p>
            <p className={`dashboard-budget__badge dashboard-budget__badge--${level}`}>
              {budgetBadgeText(figures.budgetUsage)}
            </p>
          </div>
        </>
      ) : (
        <div className="dashboard-budget__none">
          <p>لم تحدد ميزانية عامة بعد.</p>
          <p>
            المصروف في الدورة الحالية: {money(figures.monthExpense)}. حدد سقف الميزانية من قسم
            الميزانيات ليظهر مؤشر الاستهلاك هنا.
          </p>
        </div>
      )}
      {figures.topCategories.length > 0 && (
        <div className="dashboard-top">
          <p className="dashboard-top__title">أعلى التصنيفات استهلاكًا هذا الشهر:</p>
          <ul className="dashboard-top__list">
            {figures.topCategories.map((category) => (
              <li key={category.categoryId} className="dashboard-top__item">
                <div className="dashboard-top__row">
                  <span>{category.name}</span>
                  {money(category.amount)}
                </div>
                <div className="dashboard-top__track">
                  {/* The colour comes from the data: it is set as a style property only. */}
                  <div
                    className="dashboard-top__bar"
                    style={{
                      width: `${barWidth(category.share)}%`,
                      backgroundColor: category.color,
                    }}
                  />
                </div>
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}

/** The latest transactions, each with its edit button, or the way to the first one. */
export function RecentPanel({
  figures,
  categoryNames,
  money,
  onOpen,
  onQuickAdd,
}: PanelProps & { categoryNames: ReadonlyMap<string, string>; onQuickAdd: () => void }) {
  return (
    <section className="dashboard-panel" aria-labelledby="dashboard-recent-title">
      <div className="dashboard-panel__head">
        <h2 className="dashboard-panel__title" id="dashboard-recent-title">
          آخر العمليات المضافة
        </h2>
        <button
          type="button"
          className="dashboard-panel__link"
          onClick={() => onOpen('transactions')}
        >
          {`عرض جميع العمليات (${figures.transactionCount}) ←`}
        </button>
      </div>
      {figures.recent.length === 0 ? (
        <div className="dashboard-recent__empty">
          <p>لا توجد عمليات مسجلة حتى الآن.</p>
          <button
            type="button"
            className="dashboard__action dashboard__action--primary"
            onClick={onQuickAdd}
          >
            اضغط هنا لتسجيل أول مصروف أو دخل
          </button>
        </div>
      ) : (
        <ul className="dashboard-recent">
          {figures.recent.map((row) => {
            const isIncome = row.type === 'income';
            const isProtected = isProtectedTransaction(row);
            const prefix = isIncome ? '+' : row.type === 'transfer' ? '⇄ ' : '-';
            const tone = isIncome ? 'income' : row.type === 'transfer' ? 'transfer' : 'expense';
            const Icon = isIncome ? ArrowUpCircle : ArrowDownCircle;
            return (
              <li key={row.id} className="dashboard-recent__row">
                <Icon
                  className={`dashboard-recent__icon dashboard-recent__icon--${isIncome ? 'income' : 'expense'}`}
                  size={24}
                  aria-hidden="true"
                />
                <div className="dashboard-recent__main">
                  <p className="dashboard-recent__title">
                    {categoryNames.get(row.categoryId) ?? 'مصروف'}
                    {row.subcategory ? (
                      <span className="dashboard-recent__sub"> {row.subcategory}</span>
                    ) : null}
                  </p>
                  <p className="dashboard-recent__details">
                    {`${row.payeeOrSource || row.notes || 'عملية مالية'} • ${formatDateDmy(row.date)}`}
                  </p>
                </div>
                <div className="dashboard-recent__amounts">
                  <p className={`dashboard-recent__amount dashboard-recent__amount--${tone}`}>
                    {money(row.amount, row.originalCurrency, undefined, prefix)}
                  </p>
                  {row.originalCurrency !== 'SYP' && (
                    <p className="dashboard-recent__base">{money(row.amountInBase)}</p>
                  )}
                </div>
                <IconButton
                  icon={Pencil}
                  label={isProtected ? protectedTitle : 'تعديل العملية'}
                  disabled={isProtected}
                  onClick={() =>
                    householdStore.getState().setEditingTransaction(row as Transaction)
                  }
                />
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
