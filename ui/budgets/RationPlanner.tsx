import type { FormEvent } from 'react';
import type { DeepReadonly, ExchangeRate } from '../core/model';
import { formatMoney } from '../core/money';
import {
  rationLineTotal,
  rationTotal,
  rationTotalInUsd,
  type RationItem,
  type RationLineInput,
} from '../core/planning';
import { NumberControl } from '../shell/FormField';

export interface RationPlannerProps {
  items: ReadonlyArray<DeepReadonly<RationItem>>;
  rates: ReadonlyArray<DeepReadonly<ExchangeRate>>;
  newLine: RationLineInput;
  onNewLineChange: (patch: Partial<RationLineInput>) => void;
  onAdd: () => void;
  onPay: (item: DeepReadonly<RationItem>) => void;
  onRemove: (id: string) => void;
  busy: boolean;
}

/** A month's provisions and energy costs in SYP; each line can be posted as an expense. */
export function RationPlanner({
  items,
  rates,
  newLine,
  onNewLineChange,
  onAdd,
  onPay,
  onRemove,
  busy,
}: RationPlannerProps) {
  const total = rationTotal(items);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onAdd();
  };
  return (
    <section className="budgets-card" aria-labelledby="ration-title">
      <h2 className="budgets-card__title" id="ration-title">
        حاسبة تكاليف التموين والطاقة الشهرية
      </h2>
      <p className="budgets-card__lead">حساب كلفة جرة الغاز، الأمبيرات، المازوت، والمؤونة</p>

      <div className="ration-total">
        <p className="ration-total__label">الإجمالي المخطط شهريًا:</p>
        <p className="ration-total__value">
          <bdi>{formatMoney(total, 'SYP')}</bdi>
        </p>
        <p className="ration-total__usd">
          <bdi dir="ltr">{`≈ $${rationTotalInUsd(total, rates)} USD`}</bdi>
        </p>
      </div>

      <ul className="ration-lines">
        {items.map((item) => (
          <li key={item.id} className="ration-line">
            <span className="ration-line__icon" aria-hidden="true">
              {item.icon}
            </span>
            <div className="ration-line__main">
              <p className="ration-line__name">{item.name}</p>
              <p className="ration-line__price">
                <bdi>{`${String(item.quantity)} × ${formatMoney(item.unitPriceSYP, 'SYP')}`}</bdi>
              </p>
            </div>
            <p className="ration-line__total">
              <bdi>{formatMoney(rationLineTotal(item), 'SYP')}</bdi>
            </p>
            <div className="ration-line__buttons">
              <button
                type="button"
                className="view-button ration-line__pay"
                title="سجل هذه التكلفة كـ مصروف مدفوع حاليًا"
                disabled={busy}
                onClick={() => onPay(item)}
              >
                دفع
              </button>
              <button
                type="button"
                className="view-button ration-line__remove"
                aria-label={`إزالة ${item.name}`}
                title={`إزالة ${item.name}`}
                disabled={busy}
                onClick={() => onRemove(item.id)}
              >
                ✕
              </button>
            </div>
          </li>
        ))}
      </ul>

      <form className="ration-add" aria-labelledby="ration-add-title" onSubmit={submit}>
        <p className="ration-add__title" id="ration-add-title">
          إضافة بند تمويني أو احتياج جديد:
        </p>
        <fieldset className="ration-add__fields" disabled={busy}>
          <input
            className="form-control"
            type="text"
            placeholder="اسم المادة (مثال: طحين)"
            aria-label="اسم المادة (مثال: طحين)"
            value={newLine.name}
            onChange={(event) => onNewLineChange({ name: event.target.value })}
          />
          <NumberControl
            min="0.01"
            placeholder="الكمية"
            aria-label="الكمية"
            value={newLine.quantity}
            onChange={(quantity) => onNewLineChange({ quantity })}
          />
          <NumberControl
            min="0"
            placeholder="سعر الوحدة بالليرة"
            aria-label="سعر الوحدة بالليرة"
            value={newLine.price}
            onChange={(price) => onNewLineChange({ price })}
          />
          <button type="submit" className="view-button view-button--primary">
            إضافة القائمة
          </button>
        </fieldset>
      </form>
    </section>
  );
}
