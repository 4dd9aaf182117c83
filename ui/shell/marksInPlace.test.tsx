// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { keepMarksInPlace } from './marksInPlace';

// A family's own texts as the views draw them: a name, a note set as markup (the statement
// preview), a field the user edits.
function Household({ name, note }: { name: string; note: string }) {
  const [draft, setDraft] = useState(name);
  return (
    <div>
      <h2 data-testid="name">{name}</h2>
      <p data-testid="mixed">
        {'الاسم: '}
        {name}
        {' — '}
        {note}
      </p>
      <div data-testid="markup" dangerouslySetInnerHTML={{ __html: `<b>${note}</b>` }} />
      <input data-testid="field" value={draft} onChange={(event) => setDraft(event.target.value)} />
      <textarea data-testid="notes" defaultValue={note} />
      <svg>
        <text data-testid="tick">{note}</text>
      </svg>
    </div>
  );
}

const text = (id: string) => document.querySelector(`[data-testid="${id}"]`)!.textContent;

let stop: (() => void) | undefined;
afterEach(() => {
  stop?.();
  stop = undefined;
  cleanup();
});

describe('keepMarksInPlace', () => {
  it('shows drawn texts in the mended form and leaves edited ones as typed', async () => {
    // The text area's own text carries a mark from the start: the watcher must leave it as typed.
    const shown = render(<Household name="أبو سامي" note="قسط شهرياً" />);
    stop = keepMarksInPlace(document.body);

    await act(async () => {
      shown.rerender(<Household name="محل ثانٍ" note="يدفع شهرياً" />);
    });
    expect(text('name')).toBe('محل ثان');
    expect(text('mixed')).toBe('الاسم: محل ثان — يدفع شهريًا');
    expect(text('markup')).toBe('يدفع شهريًا');
    expect(text('tick')).toBe('يدفع شهريًا');
    expect((document.querySelector('[data-testid="field"]') as HTMLInputElement).value).toBe(
      'أبو سامي',
    );
    const notes = document.querySelector('[data-testid="notes"]') as HTMLTextAreaElement;
    expect(notes.value).toBe('قسط شهرياً');
    expect(notes.defaultValue).toMatch(/شهرياً$/);
  });

  it('mends what is already there and what is added later, until stopped', async () => {
    const first = document.createElement('p');
    first.textContent = 'مبلغاً';
    document.body.append(first);
    stop = keepMarksInPlace(document.body);
    expect(first.textContent).toBe('مبلغًا');

    const later = document.createElement('p');
    document.body.append(later);
    later.append('دينٌ', ' جديد');
    first.firstChild!.nodeValue = 'حالياً';
    await act(async () => undefined);
    expect(later.textContent).toBe('دين جديد');
    expect(first.textContent).toBe('حاليًا');

    stop();
    stop = undefined;
    first.textContent = 'حالياً';
    await act(async () => undefined);
    expect(first.textContent).toBe('حالياً');
    first.remove();
    later.remove();
  });
});
