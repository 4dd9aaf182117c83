// Budgets and planning: the family's one overall monthly budget, the income allocator and the
// ration and energy planner. Only the budget is stored; the two tools live while the view is
// shown, and their statements say so.
import { CreditCard, Lightbulb, ShoppingCart, Split } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { overallBudgetFigures } from '../core/budgetFigures';
import { householdStore } from '../core/householdStore';
import type { DeepReadonly } from '../core/model';
import { formatMoney } from '../core/money';
import {
  allocationStatement,
  defaultRationItems,
  newRationItem,
  rationLineTotal,
  rationPayment,
  rationStatement,
  type RationItem,
  type RationLineInput,
} from '../core/planning';
import { StatementButton } from '../shell/StatementButton';
import { StatusLine, useTimedStatus } from '../shell/StatusLine';
import { ViewHead, type ViewHeadTab } from '../shell/ViewHead';
import { useActionRunner, useHouseholdStore, useViewTab } from '../shell/hooks';
import { ControlGroup } from '../shell/ViewPage';
import { IncomeAllocator, type AllocatorValues } from './IncomeAllocator';
import { OverallBudgetTab, type BudgetEditorValues } from './OverallBudgetTab';
import { RationPlanner } from './RationPlanner';
import './BudgetsView.css';

type BudgetTab = 'overall' | 'allocator' | 'ration';

const budgetTabs: ReadonlyArray<ViewHeadTab<BudgetTab>> = [
  { value: 'overall', label: 'الميزانية العامة', icon: CreditCard },
  { value: 'allocator', label: 'موزع الدخل (60/20)', icon: Split },
  { value: 'ration', label: 'تموين وطاقة', icon: ShoppingCart },
];

/** How long the planner's news of a posted line stays. */
export const rationStatusMs = 6000;
/** What the editor proposes without a saved budget. */
export const proposedLimit = '5000000';

const hints: ReadonlyArray<readonly [string, string]> = [
  ['عدم الاحتفاظ بفائض الليرة:', ' قم بتحويل أي مبلغ يزيد عن مصروف أسبوع إلى دولار أو ذهب فورًا.'],
  [
    'الشراء بالعمق والمؤونة:',
    ' شراء المواد التموينية الجافة في مواسم انخفاض أسعارها يقلل التكلفة 25%.',
  ],
  [
    'ترتيب الجمعيات العائلية:',
    ' اختر ترتيب الاستلام في أشهر الشتاء (مازوت/كهرباء) أو افتتاح المدارس.',
  ],
];

function isBudgetTab(tab: string): tab is BudgetTab {
  return budgetTabs.some(({ value }) => value === tab);
}

export function BudgetsView() {
  const budgets = useHouseholdStore((state) => state.budgets);
  const transactions = useHouseholdStore((state) => state.transactions);
  const rates = useHouseholdStore((state) => state.exchangeRates);
  const monthStartDay = useHouseholdStore((state) => state.familyProfile.monthStartDay);
  const hidden = useHouseholdStore((state) => state.security.hideAmountsOnHome);
  const { isBusy, runAction } = useActionRunner();
  const [shownTab, setTab] = useViewTab('overall');
  const tab: BudgetTab = isBudgetTab(shownTab) ? shownTab : 'overall';
  const [status, showStatus] = useTimedStatus(rationStatusMs);

  const [isEditorOpen, setIsEditorOpen] = useState(false);
  const [editor, setEditor] = useState<BudgetEditorValues>({ limit: '', currency: 'SYP' });
  const [allocator, setAllocator] = useState<AllocatorValues>({ amount: '200', currency: 'USD' });
  const [items, setItems] = useState<ReadonlyArray<DeepReadonly<RationItem>>>(defaultRationItems);
  const [newLine, setNewLine] = useState<RationLineInput>({ name: '', quantity: '1', price: '' });
  // Ids of added lines count on from the defaults', so none repeats within the planner.
  const nextLineId = useRef(defaultRationItems.length + 1);

  const figures = useMemo(
    () => overallBudgetFigures({ budgets, transactions, exchangeRates: rates, monthStartDay }),
    [budgets, transactions, rates, monthStartDay],
  );

  const toggleEditor = () => {
    const saved = figures.budget;
    setEditor((current) => ({
      limit: saved ? String(saved.monthlyLimit) : proposedLimit,
      currency: saved ? saved.currency : current.currency,
    }));
    setIsEditorOpen((open) => !open);
  };

  const saveBudget = () => {
    if (editor.limit === '') return;
    void runAction(async () => {
      const saved = figures.budget;
      await householdStore.getState().saveBudget({
        id: saved?.id ?? 'bud-overall',
        type: 'overall',
        monthlyLimit: Number(editor.limit),
        currency: editor.currency,
        alertThresholdPercent: saved?.alertThresholdPercent ?? 80,
      });
      setIsEditorOpen(false);
    });
  };

  const addLine = () => {
    if (newLine.name === '' || newLine.price === '') return;
    const item = newRationItem(String(nextLineId.current), newLine);
    nextLineId.current += 1;
    setItems((current) => [...current, item]);
    setNewLine({ name: '', quantity: '1', price: '' });
  };

  const payLine = (item: DeepReadonly<RationItem>) =>
    void runAction(async () => {
      const { categories, wallets } = householdStore.getState();
      await householdStore.getState().addTransaction(rationPayment(item, categories, wallets));
      const amount = formatMoney(rationLineTotal(item), 'SYP');
      showStatus(`تم تسجيل مصروف (${item.name}) بقيمة ${amount} بنجاح.`, 'success');
    });

  const report =
    tab === 'allocator'
      ? allocationStatement(allocator.amount, allocator.currency, rates)
      : tab === 'ration'
        ? rationStatement(items)
        : undefined;

  return (
    <section className="view-page" aria-labelledby="budgets-title">
      <StatusLine text={status.text} tone={status.tone} />
      {/* While an action runs every control waits, the statement button too. */}
      <ControlGroup disabled={isBusy}>
        <ViewHead
          titleId="budgets-title"
          title="تخطيط وتعديل الميزانيات والاحتياجات"
          help={{ navId: `budget-${tab}`, label: 'الميزانية وموزّع الدخل والتموين' }}
          subtitle="موزع الدخل السوري الذكي، حاسبة التموين والكهرباء، وسقف الميزانية العامة"
          tabsLabel="أقسام الميزانية"
          tabs={budgetTabs}
          tab={tab}
          onTab={setTab}
          disabled={isBusy}
          aside={<StatementButton kind="budgets" report={report} />}
        />

        {tab === 'overall' && (
          <OverallBudgetTab
            figures={figures}
            hidden={hidden}
            busy={isBusy}
            isEditorOpen={isEditorOpen}
            editor={editor}
            onToggleEditor={toggleEditor}
            onCancelEditor={() => setIsEditorOpen(false)}
            onEditorChange={(patch) => setEditor((current) => ({ ...current, ...patch }))}
            onSave={saveBudget}
          />
        )}
        {tab === 'allocator' && (
          <IncomeAllocator
            values={allocator}
            onChange={(patch) => setAllocator((current) => ({ ...current, ...patch }))}
            rates={rates}
            busy={isBusy}
          />
        )}
        {tab === 'ration' && (
          <RationPlanner
            items={items}
            rates={rates}
            newLine={newLine}
            onNewLineChange={(patch) => setNewLine((current) => ({ ...current, ...patch }))}
            onAdd={addLine}
            onPay={payLine}
            onRemove={(id) => setItems((current) => current.filter((item) => item.id !== id))}
            busy={isBusy}
          />
        )}

        <aside className="budgets-hints" aria-labelledby="budgets-hints-title">
          <div className="budgets-hints__head">
            <Lightbulb size={18} aria-hidden="true" />
            <p id="budgets-hints-title">إرشادات مالية هامة لحماية ميزانية الأسرة السورية:</p>
          </div>
          <ul className="budgets-hints__list">
            {hints.map(([lead, text]) => (
              <li key={lead}>
                <strong>{lead}</strong>
                {text}
              </li>
            ))}
          </ul>
        </aside>
      </ControlGroup>
    </section>
  );
}
