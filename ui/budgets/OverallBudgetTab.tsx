import {
  overallBudgetBadgeText,
  overallBudgetLevel,
  type OverallBudgetFigures,
} from '../core/budgetFigures';
import type { Currency } from '../core/model';
import { formatPercent } from '../core/percent';
import { AmountInput, CurrencySelect } from '../shell/FormField';
import { Money } from '../shell/Money';
import { ProgressBar } from '../shell/ProgressBar';
import { ViewForm } from '../shell/ViewPage';

export interface BudgetEditorValues {
  limit: string;
  currency: Currency;
}

export interface OverallBudgetTabProps {
  figures: OverallBudgetFigures;
  hidden: boolean;
  busy: boolean;
  isEditorOpen: boolean;
  editor: BudgetEditorValues;
  onToggleEditor: () => void;
  onCancelEditor: () => void;
  onEditorChange: (patch: Partial<BudgetEditorValues>) => void;
  onSave: () => void;
}

/** The overall monthly budget: its editor and how much of it the month has used. */
export function OverallBudgetTab({
  figures,
  hidden,
  busy,
  isEditorOpen,
  editor,
  onToggleEditor,
  onCancelEditor,
  onEditorChange,
  onSave,
}: OverallBudgetTabProps) {
  const level = overallBudgetLevel(figures);
  const hasBudget = figures.budget !== undefined;

  return (
    <div className="budget-overall">
      <button
        type="button"
        className="view-button view-button--primary"
        aria-expanded={isEditorOpen}
        disabled={busy}
        onClick={onToggleEditor}
      >
        تعديل الميزانية العامة
      </button>

      {isEditorOpen && (
        <ViewForm
          titleId="budget-editor-title"
          title="تحديد سقف الميزانية العامة الشهرية للأسرة"
          busy={busy}
          onSubmit={onSave}
          onCancel={onCancelEditor}
          submitLabel="حفظ الميزانية"
        >
          <div className="form-row">
            <AmountInput
              placeholder="سقف الميزانية الشهرية"
              label="سقف الميزانية الشهرية"
              value={editor.limit}
              onChange={(limit) => onEditorChange({ limit })}
            />
            <CurrencySelect
              label="العملة"
              value={editor.currency}
              onChange={(currency) => onEditorChange({ currency })}
            />
          </div>
        </ViewForm>
      )}

      <section className="budgets-card" aria-labelledby="budget-status-title">
        <div className="budget-status__head">
          <h2 className="budgets-card__title" id="budget-status-title">
            حالة الميزانية الشهرية العامة:{' '}
            {hasBudget ? (
              <Money amount={figures.limit} hidden={hidden} className="budget-status__limit" />
            ) : (
              'لم يُحدد سقف'
            )}
          </h2>
          <p className={`budget-status__badge budget-status__badge--${level}`}>
            {overallBudgetBadgeText(figures)}
          </p>
        </div>
        {/* Without a budget the badge turns grey, the empty bar stays green. */}
        <ProgressBar
          percent={hasBudget ? figures.usage : 0}
          tone={hasBudget ? level : 'safe'}
          className="budget-status__bar"
        />
        <div className="budget-status__figures">
          <p>
            المصرف حتى اليوم: <Money amount={figures.spent} hidden={hidden} />
            {hasBudget && ` (${formatPercent(figures.usage)})`}
          </p>
          <p>
            المتبقي المتاح: {hasBudget ? <Money amount={figures.remaining} hidden={hidden} /> : '—'}
          </p>
        </div>
      </section>
    </div>
  );
}
