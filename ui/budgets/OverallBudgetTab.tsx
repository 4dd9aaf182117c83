import type { FormEvent } from 'react';
import {
  overallBudgetBadgeText,
  overallBudgetLevel,
  type OverallBudgetFigures,
} from '../core/budgetFigures';
import type { Currency } from '../core/model';
import { currencyChoices } from '../shell/currencyChoices';
import { Money } from '../shell/Money';
import { ProgressBar } from '../shell/ProgressBar';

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
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSave();
  };

  return (
    <div className="budget-overall">
      <button
        type="button"
        className="budgets-button budgets-button--primary"
        aria-expanded={isEditorOpen}
        disabled={busy}
        onClick={onToggleEditor}
      >
        تعديل الميزانية العامة
      </button>

      {isEditorOpen && (
        <form className="budgets-card" aria-labelledby="budget-editor-title" onSubmit={submit}>
          <h2 className="budgets-card__title" id="budget-editor-title">
            تحديد سقف الميزانية العامة الشهرية للأسرة
          </h2>
          <fieldset className="budgets-card__fields" disabled={busy}>
            <div className="form-row">
              <input
                className="form-control"
                type="number"
                inputMode="decimal"
                step="any"
                min="0.01"
                required
                placeholder="سقف الميزانية الشهرية"
                aria-label="سقف الميزانية الشهرية"
                value={editor.limit}
                onChange={(event) => onEditorChange({ limit: event.target.value })}
              />
              <select
                className="form-control"
                aria-label="العملة"
                value={editor.currency}
                onChange={(event) => onEditorChange({ currency: event.target.value as Currency })}
              >
                {currencyChoices.map(([currency, label]) => (
                  <option key={currency} value={currency}>
                    {label}
                  </option>
                ))}
              </select>
            </div>
            <div className="budgets-card__buttons">
              <button type="button" className="budgets-button" onClick={onCancelEditor}>
                إلغاء
              </button>
              <button type="submit" className="budgets-button budgets-button--primary">
                حفظ الميزانية
              </button>
            </div>
          </fieldset>
        </form>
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
        <ProgressBar
          percent={hasBudget ? figures.usage : 0}
          tone={level}
          className="budget-status__bar"
        />
        <div className="budget-status__figures">
          <p>
            المصرف حتى اليوم: <Money amount={figures.spent} hidden={hidden} />
            {hasBudget && ` (${figures.usage}%)`}
          </p>
          <p>
            المتبقي المتاح: {hasBudget ? <Money amount={figures.remaining} hidden={hidden} /> : '—'}
          </p>
        </div>
      </section>
    </div>
  );
}
