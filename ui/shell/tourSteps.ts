// The guided tour: four cards, each pointing at a section of the navigation model, whose picture,
// label and action the card borrows.
import { deepFreeze } from '../core/deepFreeze';
import type { DeepReadonly } from '../core/model';
import { navGroups, type NavAction, type NavGroup, type NavIconName } from '../core/navigation';

export interface TourStep {
  navId: string;
  title: string;
  body: string;
}

export interface TourCard extends TourStep {
  icon: NavIconName;
  label: string;
  action: DeepReadonly<NavAction>;
}

export const tourSteps: DeepReadonly<TourStep[]> = deepFreeze([
  {
    navId: 'transactions',
    title: 'سجّل مصاريفك لحظة وقوعها',
    body: 'أضِف مصروفًا أو دخلًا من اللوحة الرئيسية أو زر «تسجيل عملية سريعة»، مع تحديد الفرد والتصنيف والتاريخ والعملة. كل عملية تُحفظ على جهازك مباشرة، والتطبيق يعمل بلا إنترنت.',
  },
  {
    navId: 'budget-overall',
    title: 'ضع سقفًا لميزانية الشهر',
    body: 'حدّد إجمالي المصروف المسموح، ثم استخدم موزّع الدخل (60/20) وقسّم بند التموين والطاقة على الأسرة. يبيّن التطبيق المتبقّي من السقف ويحوّل العملات إلى الليرة بسعر الصرف المخزّن.',
  },
  {
    navId: 'debts-payable',
    title: 'تابع ديون الأسرة ومستحقاتها',
    body: 'قسم «الديون والمستحقات» يفصل ما على الأسرة عمّا لها لدى الغير، ويتابع المواعيد والدفعات والباقي بعد كل تسديد، مع كشف متابعة قابل للطباعة أو الإرسال عبر واتساب.',
  },
  {
    navId: 'reports',
    title: 'اقرأ تقريرك الشهري',
    body: 'التقارير تجمع الإيراد والمصروف وصافي التغيّر ونِسَب التصنيفات وأداء الميزانية لكل فرد، وتُطبع على A4 أو تُصدَّر PDF جاهزًا للمشاركة مع العائلة.',
  },
]);

/** Each step with its navigation item; a step whose item does not exist is left out. */
export function tourCards(
  steps: DeepReadonly<TourStep[]> = tourSteps,
  groups: DeepReadonly<NavGroup[]> = navGroups,
): TourCard[] {
  const items = groups.flatMap((group) => group.items);
  return steps.flatMap((step) => {
    const item = items.find((candidate) => candidate.id === step.navId);
    if (!item) return [];
    return [{ ...step, icon: item.icon, label: item.label, action: item.action }];
  });
}
