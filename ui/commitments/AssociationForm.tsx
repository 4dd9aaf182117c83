import type { FormEvent } from 'react';
import type { AssociationInput } from '../core/associationFigures';
import type { Currency } from '../core/model';
import { currencyChoices } from '../shell/currencyChoices';
import { FormField } from '../shell/FormField';

export interface AssociationFormProps {
  values: AssociationInput;
  onChange: (patch: Partial<AssociationInput>) => void;
  busy: boolean;
  onSubmit: () => void;
  onCancel: () => void;
}

/** A new association: its name, instalment and currency, the number of instalments, the turn. */
export function AssociationForm({
  values,
  onChange,
  busy,
  onSubmit,
  onCancel,
}: AssociationFormProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <form className="associations-form" aria-labelledby="association-form-title" onSubmit={submit}>
      <h2 className="associations-form__title" id="association-form-title">
        تسجيل جمعية مالية أسرية جديدة
      </h2>
      <fieldset className="associations-form__fields" disabled={busy}>
        <div className="form-row">
          <input
            className="form-control"
            type="text"
            required
            placeholder="اسم الجمعية (مثال: جمعية الأقارب)"
            aria-label="اسم الجمعية (مثال: جمعية الأقارب)"
            value={values.title}
            onChange={(event) => onChange({ title: event.target.value })}
          />
          <input
            className="form-control"
            type="number"
            inputMode="decimal"
            step="any"
            min="0.01"
            required
            placeholder="قيمة الدفعة الفردية"
            aria-label="قيمة الدفعة الفردية"
            value={values.instalment}
            onChange={(event) => onChange({ instalment: event.target.value })}
          />
          <select
            className="form-control"
            aria-label="العملة"
            value={values.currency}
            onChange={(event) => onChange({ currency: event.target.value as Currency })}
          >
            {currencyChoices.map(([currency, label]) => (
              <option key={currency} value={currency}>
                {label}
              </option>
            ))}
          </select>
        </div>
        <div className="form-row">
          <FormField label="عدد الدفعات/الأشهر الكلي">
            <input
              className="form-control"
              type="number"
              inputMode="numeric"
              value={values.count}
              onChange={(event) => onChange({ count: event.target.value })}
            />
          </FormField>
          <FormField label="ترتيب استلام الأسرة للمبلغ">
            <input
              className="form-control"
              type="number"
              inputMode="numeric"
              value={values.turn}
              onChange={(event) => onChange({ turn: event.target.value })}
            />
          </FormField>
        </div>
        <div className="associations-form__buttons">
          <button type="button" className="associations-button" onClick={onCancel}>
            إلغاء
          </button>
          <button type="submit" className="associations-button associations-button--primary">
            حفظ الجمعية
          </button>
        </div>
      </fieldset>
    </form>
  );
}
