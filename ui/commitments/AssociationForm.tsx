import type { AssociationInput } from '../core/associationFigures';
import { AmountInput, CurrencySelect, FormField, NumberControl } from '../shell/FormField';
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
        <AmountInput
          placeholder="قيمة الدفعة الفردية"
          label="قيمة الدفعة الفردية"
          value={values.instalment}
          onChange={(instalment) => onChange({ instalment })}
        />
        <CurrencySelect
          label="العملة"
          value={values.currency}
          onChange={(currency) => onChange({ currency })}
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
