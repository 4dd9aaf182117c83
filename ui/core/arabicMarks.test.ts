import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { hasDisplacedMark, withMarksInPlace } from './arabicMarks';

describe('withMarksInPlace', () => {
  it.each([
    ['fathatan on a final alef moves to the letter before it', 'شهرياً', 'شهريًا'],
    ['inside a sentence and before punctuation', 'قسماً، حصراً.', 'قسمًا، حصرًا.'],
    ['before a number', 'مبلغاً 100', 'مبلغًا 100'],
    ['after a letter with a shadda', 'جد\u0651\u0627\u064B', 'جد\u0651\u064B\u0627'],
    ['already in place', 'شهريًا', 'شهريًا'],
    ['a final kasratan is left out', 'جارٍ الحفظ', 'جار الحفظ'],
    ['a final dammatan is left out', 'كتابٌ', 'كتاب'],
    ['fathatan on a taa marbuta is left out', 'مرةً واحدة', 'مرة واحدة'],
    ['a shadda before the final tanween stays', 'عدوٌّ', 'عدوّ'],
    ['a lone alef with fathatan keeps its alef', 'اً', 'ا'],
    ['other marks stay', 'كَتَبَ', 'كَتَبَ'],
    ['text without marks', 'محفظة الدولار USD', 'محفظة الدولار USD'],
    ['empty', '', ''],
  ])('%s', (_, text, shown) => {
    expect(withMarksInPlace(text)).toBe(shown);
    // The form is stable: showing it again changes nothing.
    expect(withMarksInPlace(shown)).toBe(shown);
    expect(hasDisplacedMark(shown)).toBe(false);
  });

  it('keeps every letter', () => {
    const text = 'دفعنا مبلغاً جزئياً لأخٍ ثانٍ، وبقي دينٌ.';
    const letters = (value: string) => value.replace(/\p{M}/gu, '');
    expect(letters(withMarksInPlace(text))).toBe(letters(text));
  });
});

// Every text the interface writes itself is in the form above already, so that it is drawn the
// same in every engine without going through the page-wide rewriting of the family's texts.
describe('the interface texts', () => {
  const ui = join(dirname(fileURLToPath(import.meta.url)), '..');

  function sourceFiles(folder: string): string[] {
    return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) return entry.name === 'node_modules' ? [] : sourceFiles(path);
      const isSource = /\.(ts|tsx|css|html)$/.test(entry.name);
      // Tests hold outside texts (news, the family's names) on purpose, and the rule's own
      // file names the forms it rewrites.
      const isLeftOut =
        /\.test\.tsx?$/.test(entry.name) || path === join(ui, 'core', 'arabicMarks.ts');
      return isSource && !isLeftOut ? [path] : [];
    });
  }

  it('have no mark that the engine draws displaced', () => {
    const files = sourceFiles(ui);
    expect(files.length).toBeGreaterThan(100);
    const found = files.flatMap((file) =>
      readFileSync(file, 'utf8')
        .split('\n')
        .flatMap((line, index) =>
          hasDisplacedMark(line) ? [`${relative(ui, file)}:${index + 1}: ${line.trim()}`] : [],
        ),
    );
    expect(found).toEqual([]);
  });
});
