// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Money } from './Money';

afterEach(cleanup);

describe('Money', () => {
  // Dollar and lira texts hold no letter: left to find their own direction, they would run left
  // to right, the sign on the other side from the pounds' in the same column.
  it.each([
    { currency: 'SYP', sign: '+', text: '+١٬٥٠٠ ل.س', dir: 'rtl' },
    { currency: 'USD', sign: '-', text: '-$ ١٬٥٠٠', dir: 'rtl' },
    { currency: 'TRY', sign: '+', text: '+١٬٥٠٠ ₺', dir: 'rtl' },
    { currency: 'USD', sign: '', text: '$ ١٬٥٠٠', dir: null },
  ])(
    '$currency with sign "$sign" reads $text in a $dir isolate',
    ({ currency, sign, text, dir }) => {
      const { container } = render(<Money amount={1500} currency={currency} sign={sign} />);
      const isolate = container.querySelector('bdi')!;
      expect(isolate.textContent).toBe(text);
      expect(isolate.getAttribute('dir')).toBe(dir);
    },
  );
});
