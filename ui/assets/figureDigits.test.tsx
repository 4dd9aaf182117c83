// @vitest-environment jsdom
// One search over every view for figures written in Latin digits: an amount, a percent or a rate
// that skips the "ar-SY" formatters shows up here, whichever view or tab it is in.
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import type { ComponentType } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { buildDemoDataset } from '../core/demoData';
import { householdStore } from '../core/householdStore';
import { ReportsView } from '../reports/ReportsView';
import { loadHousehold } from '../shell/testing/household';
import { ExchangeRatesDialog } from '../wallets/ExchangeRatesDialog';
import { viewTable } from './views';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

// jsdom lays nothing out: the log's list gets a box and rows a size so that it draws rows.
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get: () => 800,
  });
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', {
    configurable: true,
    get: () => 80,
  });
});
afterAll(() => {
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
  delete (HTMLElement.prototype as { offsetHeight?: number }).offsetHeight;
});
afterEach(cleanup);

// The program's own texts that spell their figures in Latin digits.
const quotedTexts = [
  'اقتربت من السقف (75%+)',
  '🛒 60% التموين والمعيشة',
  '⚡ 20% الطاقة والفواتير',
  '🤝 10% الديون والجمعيات',
  '🪙 10% الادخار والطوارئ',
  'يقلل التكلفة 25%.',
];

// A Latin digit beside a percent sign, a currency sign or code, or after "بسعر".
const latinFigure = /\d[\d.,]*\s*%|\$\s*\d|\d[\d.,]*\s*(?:ل\.س|₺|USD|SYP|TRY)|بسعر[^\d)]*\d/g;

function latinFiguresShown(): string[] {
  let text = document.body.textContent ?? '';
  for (const quoted of quotedTexts) text = text.split(quoted).join(' ');
  return text.match(latinFigure) ?? [];
}

const views: (readonly [string, ComponentType])[] = [
  ...viewTable.filter(([id]) => id !== 'reports'),
  ['reports', ReportsView],
  ['exchange', ExchangeRatesDialog],
];

describe('figures in every view', () => {
  it.each(views)(
    'the %s view writes every amount, percent and rate in Arabic-Indic digits',
    async (id, View) => {
      await loadHousehold((snapshot) => {
        Object.assign(snapshot, buildDemoDataset());
        // Figures that only a percent or a rate beside an amount writes.
        snapshot.debtsPayable[0] = {
          ...snapshot.debtsPayable[0],
          paidAmount: 57,
          originalAmount: 200,
        };
      });
      act(() => householdStore.getState().setIsExchangeModalOpen(id === 'exchange'));
      render(<View />);
      const found = latinFiguresShown();
      // Every tab of the view, in turn.
      for (const tab of Array.from(
        document.querySelectorAll<HTMLButtonElement>('.view-head__tab'),
      )) {
        fireEvent.click(tab);
        found.push(...latinFiguresShown());
      }
      expect(found).toEqual([]);
    },
  );
});
