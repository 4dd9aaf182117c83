import type { Currency, DeepReadonly, ExchangeRate } from '../core/model';
import { formatMoney } from '../core/money';
import { incomeAllocationShares, incomeInSyp } from '../core/planning';
import { FormField, NumberControl, SelectControl } from '../shell/FormField';

const receivedCurrencies: ReadonlyArray<readonly [Currency, string]> = [
  ['USD', 'دولار أمريكي ($ USD)'],
  ['SYP', 'ليرة سورية (SYP)'],
  ['TRY', 'ليرة تركية (₺ TRY)'],
];

export interface AllocatorValues {
  /** As typed. */
  amount: string;
  currency: Currency;
}

export interface IncomeAllocatorProps {
  values: AllocatorValues;
  onChange: (patch: Partial<AllocatorValues>) => void;
  rates: ReadonlyArray<DeepReadonly<ExchangeRate>>;
  busy: boolean;
}

/** Splits an income into the family's fixed shares, in SYP. Nothing is stored. */
export function IncomeAllocator({ values, onChange, rates, busy }: IncomeAllocatorProps) {
  const income = incomeInSyp(values.amount, values.currency, rates);
  return (
    <section className="budgets-card" aria-labelledby="allocator-title">
      <h2 className="budgets-card__title" id="allocator-title">
        أداة التوزيع الذكي للراتب والحوالات (60/20/10/10)
      </h2>
      <p className="budgets-card__lead">
        ادخل قيمة أي دخل أو حوالة جتك لتقسيمها تلقائيًا حسب أولويات الأسرة السورية
      </p>
      <div className="form-row">
        <FormField label="مبلغ الدخل / الحوالة">
          <NumberControl
            min="0"
            placeholder="أدخل المبلغ..."
            disabled={busy}
            value={values.amount}
            onChange={(amount) => onChange({ amount })}
          />
        </FormField>
        <FormField label="العملة المستلمة">
          <SelectControl
            disabled={busy}
            value={values.currency}
            options={receivedCurrencies}
            onChange={(currency) => onChange({ currency: currency as Currency })}
          />
        </FormField>
      </div>
      <ul className="allocator-shares">
        {incomeAllocationShares.map((share) => (
          <li key={share.card} className="allocator-share">
            <div className="allocator-share__head">
              <p className="allocator-share__card">{share.card}</p>
              <span className="allocator-share__tag">{share.tag}</span>
            </div>
            <p className="allocator-share__amount">
              <bdi>{formatMoney(share.share * income, 'SYP')}</bdi>
            </p>
            <p className="allocator-share__description">{share.description}</p>
          </li>
        ))}
      </ul>
    </section>
  );
}
