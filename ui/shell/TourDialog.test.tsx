// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { householdStore } from '../core/householdStore';
import { memoryStore } from '../core/testing/memoryStore';
import { AboutDialog } from './AboutDialog';
import { installLocalStorage, type StorageStub } from './testing/pageStubs';
import { freshHouseholdStore } from './testing/swappableStore';
import { TourDialog } from './TourDialog';
import { tourCards, tourSteps } from './tourSteps';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

let storage: StorageStub;

function openTour() {
  act(() => householdStore.getState().setIsTourOpen(true));
}

function click(name: string) {
  fireEvent.click(screen.getByRole('button', { name }));
}

function progress(): string {
  return screen.getByText(/^بطاقة \d+ من \d+$/).textContent!;
}

function cardTitle(): string {
  return document.querySelector('.tour-dialog__title')!.textContent!;
}

function tourShown(): boolean {
  return screen.queryByRole('dialog', { name: 'جولة تعريفية في Qelvora' }) !== null;
}

beforeEach(() => {
  storage = installLocalStorage();
  freshHouseholdStore(memoryStore());
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('tour cards', () => {
  it('joins the four steps with their navigation items, in order', () => {
    const cards = tourCards().map(({ navId, label, icon, action }) => [navId, label, icon, action]);
    expect(cards).toEqual([
      ['transactions', 'سجل العمليات', 'Receipt', { kind: 'view', view: 'transactions' }],
      [
        'budget-overall',
        'الميزانية العامة',
        'CreditCard',
        { kind: 'view', view: 'budgets', tab: 'overall' },
      ],
      [
        'debts-payable',
        'ديون على الأسرة',
        'Banknote',
        { kind: 'view', view: 'debts', tab: 'payable' },
      ],
      ['reports', 'التقارير والتحليلات', 'ChartColumn', { kind: 'view', view: 'reports' }],
    ]);
    expect(tourCards().map((card) => card.title)).toEqual([
      'سجّل مصاريفك لحظة وقوعها',
      'ضع سقفًا لميزانية الشهر',
      'تابع ديون الأسرة ومستحقاتها',
      'اقرأ تقريرك الشهري',
    ]);
  });

  it('leaves out a step whose section does not exist, and the count shrinks', () => {
    const missing = { navId: 'savings-goals', title: 'أهداف', body: 'نص' };
    const steps = [tourSteps[0], missing, tourSteps[3]];
    render(<TourDialog steps={steps} />);
    openTour();
    expect(progress()).toBe('بطاقة 1 من 2');
    expect(screen.getAllByRole('button', { name: /^الانتقال إلى البطاقة/ })).toHaveLength(2);
    click('التالي');
    expect(cardTitle()).toBe('اقرأ تقريرك الشهري');
    expect(screen.getByRole('button', { name: 'ابدأ الاستخدام' })).toBeTruthy();
  });

  it('shows nothing when no step has a section', () => {
    render(<TourDialog steps={[{ navId: 'nowhere', title: 'ت', body: 'ن' }]} />);
    openTour();
    expect(tourShown()).toBe(false);
  });
});

describe('tour dialog', () => {
  it('walks the cards forward, back and by dot, marking nothing', () => {
    render(<TourDialog />);
    expect(tourShown()).toBe(false);
    openTour();
    expect(screen.getByText('جولة تعريفية سريعة')).toBeTruthy();
    expect(progress()).toBe('بطاقة 1 من 4');
    expect(cardTitle()).toBe('سجّل مصاريفك لحظة وقوعها');
    expect(document.querySelector('.tour-dialog__body')!.textContent).toBe(tourSteps[0].body);
    expect(screen.queryByRole('button', { name: 'البطاقة السابقة' })).toBeNull();
    const go = screen.getByRole('button', { name: 'اذهب إلى سجل العمليات' });
    expect(go.getAttribute('title')).toBe('فتح قسم سجل العمليات');

    click('التالي');
    expect(progress()).toBe('بطاقة 2 من 4');
    expect(screen.getByRole('button', { name: 'اذهب إلى الميزانية العامة' })).toBeTruthy();
    click('البطاقة السابقة');
    expect(progress()).toBe('بطاقة 1 من 4');

    click('الانتقال إلى البطاقة 4');
    expect(progress()).toBe('بطاقة 4 من 4');
    const dot = (n: number) => screen.getByRole('button', { name: `الانتقال إلى البطاقة ${n}` });
    expect(dot(4).getAttribute('aria-current')).toBe('step');
    expect(dot(1).getAttribute('aria-current')).toBeNull();
    expect(screen.queryByRole('button', { name: 'التالي' })).toBeNull();
    expect(screen.getByRole('button', { name: 'ابدأ الاستخدام' })).toBeTruthy();

    expect([...storage.entries]).toEqual([]);
    expect(householdStore.getState().isTourOpen).toBe(true);
  });

  it.each<{ name: string; leave: () => void; view: string; tab: string | null }>([
    {
      name: 'the close button on card 2',
      leave: () => click('إغلاق الجولة التعريفية'),
      view: 'dashboard',
      tab: null,
    },
    { name: '"تخطّي الجولة"', leave: () => click('تخطّي الجولة'), view: 'dashboard', tab: null },
    {
      name: 'Escape',
      leave: () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' }),
      view: 'dashboard',
      tab: null,
    },
    {
      name: '"ابدأ الاستخدام" on the last card',
      leave: () => {
        click('الانتقال إلى البطاقة 4');
        click('ابدأ الاستخدام');
      },
      view: 'dashboard',
      tab: null,
    },
    {
      name: '"اذهب إلى" on card 2',
      leave: () => click('اذهب إلى الميزانية العامة'),
      view: 'budgets',
      tab: 'overall',
    },
  ])('$name marks the tour seen and closes it', ({ leave, view, tab }) => {
    render(<TourDialog />);
    openTour();
    click('التالي');
    leave();
    expect(tourShown()).toBe(false);
    expect(householdStore.getState().isTourOpen).toBe(false);
    expect([...storage.entries]).toEqual([['qelvo_tour_seen', '1']]);
    expect([householdStore.getState().currentView, householdStore.getState().viewTab]).toEqual([
      view,
      tab,
    ]);
  });

  it('reopened from the about dialog after closing on card 2, it starts at card 1', () => {
    render(
      <>
        <AboutDialog />
        <TourDialog />
      </>,
    );
    openTour();
    click('التالي');
    click('إغلاق الجولة التعريفية');

    act(() => householdStore.getState().setIsAboutOpen(true));
    click('إعادة الجولة التعريفية');
    expect(householdStore.getState().isAboutOpen).toBe(false);
    expect(tourShown()).toBe(true);
    expect(progress()).toBe('بطاقة 1 من 4');
    expect([...storage.entries]).toEqual([['qelvo_tour_seen', '1']]);
  });
});
