// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { productInfo } from '../core/productInfo';
import { emptyTableText, statementFooterText, type Statement } from '../core/statements';
import { renderStatementHtml } from './statementHtml';

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');
const texts = (doc: Document, selector: string) =>
  [...doc.querySelectorAll(selector)].map((node) => node.textContent);

describe('renderStatementHtml', () => {
  const statement: Statement = {
    title: 'كشف متابعة — <i>الديون</i>',
    notes: ['تاريخ إعداد الكشف: 10/08/2026 14:30', 'سطر\nثانٍ & "ثالث"'],
    columns: ['الجهة', 'الملاحظات'],
    rows: [['<b>x</b>', "it's"]],
    details: [
      { title: 'الحركات المسجلة المرتبطة: <b>x</b>', columns: ['التاريخ'], rows: [] },
      { title: 'قسم بلا أعمدة', columns: [], rows: [] },
    ],
  };

  it('escapes every text and keeps the order of header, notes, table, sections and footer', () => {
    const html = renderStatementHtml(statement);
    expect(html).not.toMatch(/<b>|<i>/);
    expect(html.startsWith('<article class="financial-report" dir="rtl" lang="ar">')).toBe(true);
    const doc = parse(html);
    const article = doc.querySelector('article')!;
    expect([...article.children].map((child) => child.tagName)).toEqual([
      'HEADER',
      'P',
      'P',
      'TABLE',
      'SECTION',
      'SECTION',
      'FOOTER',
    ]);
    expect(texts(doc, 'header h1')).toEqual([productInfo.headerNameAr]);
    expect(texts(doc, 'header .financial-report__subtitle')).toEqual([
      'كشف متابعة — <i>الديون</i>',
    ]);
    expect(texts(doc, 'p.financial-report__note.financial-report__description')).toEqual(
      statement.notes,
    );
    expect(texts(doc, 'article > table th[scope="col"]')).toEqual(['الجهة', 'الملاحظات']);
    const cells = [...doc.querySelectorAll('article > table tbody td')];
    expect(cells.map((cell) => [cell.textContent, cell.className])).toEqual([
      ['<b>x</b>', 'financial-report__description'],
      ["it's", 'financial-report__description'],
    ]);
    expect(texts(doc, 'section > h2')).toEqual([
      'الحركات المسجلة المرتبطة: <b>x</b>',
      'قسم بلا أعمدة',
    ]);
    const empty = [...doc.querySelectorAll('section td.financial-report__empty')];
    expect(empty.map((cell) => [cell.getAttribute('colspan'), cell.textContent])).toEqual([
      ['1', emptyTableText],
      ['1', emptyTableText],
    ]);
    expect(texts(doc, 'footer.financial-report__footer')).toEqual([statementFooterText]);
  });

  it('spans the empty text over every column of the main table', () => {
    const doc = parse(renderStatementHtml({ ...statement, rows: [], details: undefined }));
    const empty = doc.querySelector('article > table td.financial-report__empty');
    expect(empty?.getAttribute('colspan')).toBe('2');
    expect(doc.querySelectorAll('section')).toHaveLength(0);
  });
});
