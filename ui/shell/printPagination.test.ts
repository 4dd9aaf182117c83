// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { pageStartClass, paginateTables } from './printPagination';

afterEach(() => vi.restoreAllMocks());

/**
 * A container holding one table whose header is 30 px high and whose rows are 100 px each,
 * starting at `tableTop`; the layout is the one measured before any cut, as on screen.
 */
function tableAt(tableTop: number, rowCount: number) {
  const container = document.createElement('div');
  const rows = Array.from({ length: rowCount }, (_, i) => `<tr><td>R${i}</td></tr>`).join('');
  container.innerHTML = `<table class="t"><colgroup><col class="c"></colgroup><thead><tr><th>H</th></tr></thead><tbody>${rows}</tbody></table>`;
  const boxes = new Map<Element, { top: number; height: number }>();
  boxes.set(container, { top: 0, height: 0 });
  const table = container.querySelector('table')!;
  boxes.set(table, { top: tableTop, height: 30 + 100 * rowCount });
  boxes.set(table.tHead!, { top: tableTop, height: 30 });
  Array.from(table.tBodies[0].rows).forEach((row, i) => {
    boxes.set(row, { top: tableTop + 30 + 100 * i, height: 100 });
  });
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const b = boxes.get(this) ?? { top: 0, height: 0 };
    return { top: b.top, bottom: b.top + b.height, height: b.height } as DOMRect;
  });
  return container;
}

function pages(container: HTMLElement) {
  return Array.from(container.querySelectorAll('table')).map((table) => ({
    starts: table.classList.contains(pageStartClass),
    head: table.querySelector('thead th')?.textContent,
    cols: table.querySelectorAll('colgroup col.c').length,
    rows: Array.from(table.querySelectorAll('tbody td')).map((cell) => cell.textContent),
  }));
}

describe('paginateTables', () => {
  it('cuts a long table into page-sized tables, each with the header, no row cut', () => {
    const container = tableAt(50, 10);
    paginateTables(container, 500);
    expect(pages(container)).toEqual([
      { starts: false, head: 'H', cols: 1, rows: ['R0', 'R1', 'R2', 'R3'] },
      { starts: true, head: 'H', cols: 1, rows: ['R4', 'R5', 'R6', 'R7'] },
      { starts: true, head: 'H', cols: 1, rows: ['R8', 'R9'] },
    ]);
  });

  it('moves a table whose first row would not fit under its header to the next page', () => {
    const container = tableAt(450, 5);
    paginateTables(container, 500);
    expect(pages(container)).toEqual([
      { starts: true, head: 'H', cols: 1, rows: ['R0', 'R1', 'R2', 'R3'] },
      { starts: true, head: 'H', cols: 1, rows: ['R4'] },
    ]);
  });

  it('leaves a table that fits as it is', () => {
    const container = tableAt(0, 3);
    paginateTables(container, 500);
    expect(pages(container)).toEqual([
      { starts: false, head: 'H', cols: 1, rows: ['R0', 'R1', 'R2'] },
    ]);
  });
});
