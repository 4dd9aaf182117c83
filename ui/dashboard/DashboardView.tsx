import { CalendarClock, HandCoins, Lightbulb, PlusCircle, Users } from 'lucide-react';
import { dashboardFigures } from '../core/dashboardFigures';
import { householdStore } from '../core/householdStore';
import { formatRate, showsNegative } from '../core/money';
import type { ViewId } from '../core/navigation';
import { productInfo } from '../core/productInfo';
import { Money, dashboardMaskedAmount } from '../shell/Money';
import { SectionHelpButton } from '../shell/SectionHelpButton';
import { useShallow } from 'zustand/react/shallow';
import { useHouseholdStore } from '../shell/hooks';
import { BudgetPanel, RecentPanel, type DashboardMoney } from './DashboardPanels';
import './DashboardView.css';

/** The first word of a wallet's name: the name up to its first blank. */
export function walletChipName(name: string): string {
  const blank = name.indexOf(' ');
  return blank < 0 ? name : name.slice(0, blank);
}

/** Where the family's money stands now; every figure comes from the committed snapshot. */
export function DashboardView() {
  // Only what the figures read: typing in the header's search does not redraw the view.
  const state = useHouseholdStore(
    useShallow((s) => ({
      wallets: s.wallets,
      transactions: s.transactions,
      exchangeRates: s.exchangeRates,
      budgets: s.budgets,
      recurringExpenses: s.recurringExpenses,
      debtsPayable: s.debtsPayable,
      receivables: s.receivables,
      categories: s.categories,
      familyProfile: s.familyProfile,
      security: s.security,
    })),
  );
  const figures = dashboardFigures({
    wallets: state.wallets,
    transactions: state.transactions,
    exchangeRates: state.exchangeRates,
    budgets: state.budgets,
    recurringExpenses: state.recurringExpenses,
    debtsPayable: state.debtsPayable,
    receivables: state.receivables,
    categories: state.categories,
    monthStartDay: state.familyProfile.monthStartDay,
  });
  const hidden = state.security.hideAmountsOnHome;
  const categoryNames = new Map(state.categories.map((c) => [c.id, c.name]));
  const money: DashboardMoney = (amount, currency = 'SYP', className, sign) => (
    <Money
      amount={amount}
      currency={currency}
      hidden={hidden}
      mask={dashboardMaskedAmount}
      sign={sign}
      className={className}
    />
  );
  const open = (view: ViewId) => householdStore.getState().setCurrentView(view);
  const openQuickAdd = () => householdStore.getState().setIsQuickAddOpen(true);

  return (
    <div className="dashboard">
      <section className="dashboard__heading" aria-labelledby="dashboard-title">
        <div>
          <p className="dashboard__system">{`نظام ${productInfo.headerNameAr} — ${state.familyProfile.name}`}</p>
          <div className="dashboard__title-row">
            <h1 className="dashboard__title" id="dashboard-title">
              إدارة الميزانية والرصيد الفعلي المتاح
            </h1>
            <SectionHelpButton navId="dashboard" label="الرئيسية" />
          </div>
        </div>
        <button
          type="button"
          className="dashboard__rates"
          onClick={() => householdStore.getState().setIsExchangeModalOpen(true)}
        >
          <span>سعر الصرف المعتمد:</span> <bdi>{`$ ${formatRate(figures.usdRate)}`}</bdi> |{' '}
          <bdi>{`₺ ${formatRate(figures.tryRate)}`}</bdi>
        </button>
      </section>

      <section className="dashboard__total" aria-label="إجمالي الرصيد">
        <p className="dashboard__total-label">
          إجمالي الرصيد الفعلي المتاح لجميع المحافظ (مكافئ بالليرة السورية):
        </p>
        <p className="dashboard__total-value">{money(figures.totalBalance)}</p>
        <div className="dashboard__chips">
          {state.wallets.map((wallet) => (
            <button
              key={wallet.id}
              type="button"
              className="dashboard__chip"
              onClick={() => open('wallets')}
            >
              {walletChipName(wallet.name)}: {money(wallet.balance, wallet.currency)}
            </button>
          ))}
        </div>
      </section>

      <section className="dashboard__cards" aria-label="أرقام الشهر">
        <div className="dashboard-card">
          <p className="dashboard-card__label">دخل الشهر الحالي</p>
          <p className="dashboard-card__value dashboard-card__value--income">
            {money(figures.monthIncome)}
          </p>
        </div>
        <div className="dashboard-card">
          <p className="dashboard-card__label">مصروف الشهر الحالي</p>
          <p className="dashboard-card__value dashboard-card__value--expense">
            {money(figures.monthExpense)}
          </p>
        </div>
        <div className="dashboard-card">
          <p className="dashboard-card__label">صافي الوفر الشهري</p>
          <p
            className={`dashboard-card__value dashboard-card__value--${showsNegative(figures.netSaving) ? 'expense' : 'income'}`}
          >
            {money(figures.netSaving)}
          </p>
        </div>
        <div className="dashboard-card">
          <p className="dashboard-card__label">المتبقي من الميزانية</p>
          <p className="dashboard-card__value">{money(figures.budgetRemaining)}</p>
        </div>
      </section>

      <section className="dashboard__actions" aria-label="إجراءات سريعة">
        <button
          type="button"
          className="dashboard__action dashboard__action--primary"
          onClick={openQuickAdd}
        >
          <PlusCircle size={18} aria-hidden="true" />
          <span>تسجيل مصروف أو دخل</span>
        </button>
        <button type="button" className="dashboard__action" onClick={() => open('recurring')}>
          <CalendarClock size={18} aria-hidden="true" />
          <span>{`سداد فاتورة دورية (${figures.pendingBills})`}</span>
        </button>
        <button type="button" className="dashboard__action" onClick={() => open('debts')}>
          <HandCoins size={18} aria-hidden="true" />
          <span>إدارة الديون والالتزامات</span>
        </button>
        <button type="button" className="dashboard__action" onClick={() => open('family')}>
          <Users size={18} aria-hidden="true" />
          <span>مصاريف أفراد الأسرة</span>
        </button>
      </section>

      <div className="dashboard__columns">
        <BudgetPanel figures={figures} money={money} onOpen={open} />

        <section className="dashboard-panel" aria-labelledby="dashboard-debts-title">
          <div className="dashboard-panel__head">
            <h2 className="dashboard-panel__title" id="dashboard-debts-title">
              الديون والمستحقات القائمة
            </h2>
          </div>
          <div className="dashboard-debts">
            <p>
              <span>ديون على الأسرة (واجبة السداد):</span>
              {money(figures.openDebts, 'SYP', 'dashboard-debts__owed')}
            </p>
            <p>
              <span>أموال مستحقة للأسرة لدى الغير:</span>
              {money(figures.openReceivables, 'SYP', 'dashboard-debts__due')}
            </p>
          </div>
          <button type="button" className="dashboard-panel__link" onClick={() => open('debts')}>
            عرض جدول السداد المكتمل ←
          </button>
        </section>
      </div>

      <RecentPanel
        figures={figures}
        categoryNames={categoryNames}
        money={money}
        onOpen={open}
        onQuickAdd={openQuickAdd}
      />

      <aside className="dashboard-hint">
        <Lightbulb size={20} aria-hidden="true" />
        <p>
          <strong>توجيه مالي سوري ذكي:</strong> عند تقلب أسعار الصرف، يفضل فصل الميزانية إلى مصاريف
          أساسية (غذاء، كهرباء، علاج) ومصاريف كمالية، وتخصيص جزء من المحفظة متعددة العملات لمواجهة
          المصاريف السنوية والموسمية القادمة مثل الشتاء والمدارس.
        </p>
      </aside>
    </div>
  );
}
