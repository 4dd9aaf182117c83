import type { AssociationInput } from '../core/associationFigures';
import type { Currency } from '../core/model';
import { currencyChoices } from '../shell/currencyChoices';
import { FormField, NumberControl, SelectControl } from '../shell/FormField';
import { ViewForm } from '../shell/ViewPage';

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
  return (
    <ViewForm
      titleId="association-form-title"
      title="تسجيل جمعية مالية أسرية جديدة"
      busy={busy}
      onSubmit={onSubmit}
      onCancel={onCancel}
      submitLabel="حفظ الجمعية"
    >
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
        <NumberControl
          min="0.01"
          required
          placeholder="قيمة الدفعة الفردية"
          aria-label="قيمة الدفعة الفردية"
          value={values.instalment}
          onChange={(instalment) => onChange({ instalment })}
        />
        <SelectControl
          aria-label="العملة"
          value={values.currency}
          options={currencyChoices}
          onChange={(currency) => onChange({ currency: currency as Currency })}
        />
      </div>
      <div className="form-row">
        <FormField label="عدد الدفعات/الأشهر الكلي">
          <NumberControl
            inputMode="numeric"
            value={values.count}
            onChange={(count) => onChange({ count })}
          />
        </FormField>
        <FormField label="ترتيب استلام الأسرة للمبلغ">
          <NumberControl
            inputMode="numeric"
            value={values.turn}
            onChange={(turn) => onChange({ turn })}
          />
        </FormField>
      </div>
    </ViewForm>
  );
}
