// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { BarNameTick } from './ReportCharts';

afterEach(cleanup);

function lines(name: string, axisWidth: number): string[] {
  const { container } = render(
    <svg>
      <BarNameTick
        x={50}
        y={10}
        width={axisWidth}
        visibleTicksCount={3}
        payload={{ value: name }}
      />
    </svg>,
  );
  return [...container.querySelectorAll('text')].map((text) => text.textContent ?? '');
}

describe('BarNameTick', () => {
  it.each([
    { name: 'الصافي (وفر أو عجز)', axisWidth: 900, shown: ['الصافي (وفر أو عجز)'] },
    { name: 'الصافي (وفر أو عجز)', axisWidth: 300, shown: ['الصافي', '(وفر أو عجز)'] },
    { name: 'الدخل (+)', axisWidth: 300, shown: ['الدخل', '(+)'] },
    { name: 'بلا أقواس', axisWidth: 300, shown: ['بلا أقواس'] },
  ])('"$name" under a bar of a $axisWidth px axis', ({ name, axisWidth, shown }) => {
    expect(lines(name, axisWidth)).toEqual(shown);
  });

  it('draws each line as its own centred right-to-left text, the second under the first', () => {
    const { container } = render(
      <svg>
        <BarNameTick
          x={50}
          y={10}
          width={300}
          visibleTicksCount={3}
          payload={{ value: 'الدخل (+)' }}
        />
      </svg>,
    );
    const texts = [...container.querySelectorAll('text')];
    expect(texts.map((text) => [text.getAttribute('x'), text.getAttribute('dy')])).toEqual([
      ['50', '0.9em'],
      ['50', '2.2em'],
    ]);
    for (const text of texts) {
      expect(text.getAttribute('text-anchor')).toBe('middle');
      expect(text.getAttribute('direction')).toBe('rtl');
    }
  });
});
