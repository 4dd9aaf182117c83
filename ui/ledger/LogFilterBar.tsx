import type { LogFilters } from '../core/transactionLog';
import { currencyChoices } from '../shell/currencyChoices';
import { SelectControl } from '../shell/FormField';
import { useHouseholdStore } from '../shell/hooks';

const typeChoices: ReadonlyArray<readonly [LogFilters['type'], string]> = [
  ['all', 'جميع الحركات المالية'],
  ['expense', 'المصاريف فقط (-)'],
  ['income', 'الدخل فقط (+)'],
  ['transfer', 'التحويلات بين المحافظ'],
];
const logCurrencyChoices: ReadonlyArray<readonly [LogFilters['currency'], string]> = [
  ['all', 'جميع العملات'],
  ...currencyChoices,
];

interface LogFilterBarProps {
  filters: LogFilters;
  setFilter: <K extends keyof LogFilters>(key: K, value: LogFilters[K]) => void;
}

/** The log's four filters: the kind of movement, the category, the member and the currency. */
export function LogFilterBar({ filters, setFilter }: LogFilterBarProps) {
  const categories = useHouseholdStore((state) => state.categories);
  const members = useHouseholdStore((state) => state.familyMembers);
  return (
    <div className="ledger-view__filters" role="group" aria-labelledby="ledger-filters-title">
      <p className="ledger-view__filters-title" id="ledger-filters-title">
        خيارات التصفية والفلترة السريعة:
      </p>
      <div className="ledger-view__filter-row">
        <SelectControl
          aria-label="نوع الحركة"
          value={filters.type}
          options={typeChoices}
          onChange={(type) => setFilter('type', type as LogFilters['type'])}
        />
        <SelectControl
          aria-label="التصنيف"
          value={filters.categoryId}
          options={[['all', 'جميع التصنيفات'], ...categories.map((c) => [c.id, c.name] as const)]}
          onChange={(categoryId) => setFilter('categoryId', categoryId)}
        />
        <SelectControl
          aria-label="فرد الأسرة"
          value={filters.memberId}
          options={[['all', 'جميع أفراد الأسرة'], ...members.map((m) => [m.id, m.name] as const)]}
          onChange={(memberId) => setFilter('memberId', memberId)}
        />
        <SelectControl
          aria-label="العملة"
          value={filters.currency}
          options={logCurrencyChoices}
          onChange={(currency) => setFilter('currency', currency as LogFilters['currency'])}
        />
      </div>
    </div>
  );
}
