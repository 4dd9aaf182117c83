// A statement as one HTML article, styled like the financial report, for the preview, the printer
// and the PDF file. Every text in it is escaped: the article holds no markup from the data.
import { productInfo } from '../core/productInfo';
import {
  emptyTableText,
  statementFooterText,
  type Statement,
  type StatementSection,
} from '../core/statements';
import type { DeepReadonly } from '../core/model';
import { escapeHtml } from './financialReport';

function tableHtml(columns: readonly string[], rows: readonly (readonly string[])[]): string {
  const parts = ['<table class="financial-report__statement-table"><thead><tr>'];
  for (const column of columns) parts.push(`<th scope="col">${escapeHtml(column)}</th>`);
  parts.push('</tr></thead><tbody>');
  if (rows.length === 0) {
    const span = Math.max(1, columns.length);
    parts.push(
      `<tr><td class="financial-report__empty" colspan="${span}">${escapeHtml(emptyTableText)}</td></tr>`,
    );
  }
  for (const row of rows) {
    parts.push('<tr>');
    for (const cell of row) {
      parts.push(`<td class="financial-report__description">${escapeHtml(cell)}</td>`);
    }
    parts.push('</tr>');
  }
  parts.push('</tbody></table>');
  return parts.join('');
}

function sectionHtml(section: DeepReadonly<StatementSection>): string {
  return `<section><h2>${escapeHtml(section.title)}</h2>${tableHtml(section.columns, section.rows)}</section>`;
}

export function renderStatementHtml(statement: DeepReadonly<Statement>): string {
  const parts = ['<article class="financial-report" dir="rtl" lang="ar">'];
  parts.push('<header class="financial-report__header">');
  parts.push(`<h1>${escapeHtml(productInfo.headerNameAr)}</h1>`);
  parts.push(`<p class="financial-report__subtitle">${escapeHtml(statement.title)}</p>`);
  parts.push('</header>');
  for (const note of statement.notes) {
    parts.push(
      `<p class="financial-report__note financial-report__description">${escapeHtml(note)}</p>`,
    );
  }
  parts.push(tableHtml(statement.columns, statement.rows));
  for (const section of statement.details ?? []) parts.push(sectionHtml(section));
  parts.push(
    `<footer class="financial-report__footer">${escapeHtml(statementFooterText)}</footer>`,
  );
  parts.push('</article>');
  return parts.join('');
}
