// @vitest-environment jsdom
import { cleanup, createEvent, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DialogFrame, type DialogFrameProps } from './DialogFrame';
import { layers } from './layers';

afterEach(cleanup);

function press(key: string, shiftKey = false) {
  fireEvent.keyDown(document.activeElement!, { key, shiftKey });
}

function focused(): string | null {
  return document.activeElement?.textContent ?? null;
}

describe('dialog frame', () => {
  it.each<{ name: string; props: Partial<DialogFrameProps>; accessibleName: string }>([
    {
      name: 'a title names the dialog',
      props: { title: 'حول التطبيق' },
      accessibleName: 'حول التطبيق',
    },
    {
      name: 'a label wins over the title',
      props: { title: 'جولة سريعة', label: 'جولة تعريفية' },
      accessibleName: 'جولة تعريفية',
    },
    {
      name: 'an element of the content can name it',
      props: { labelledBy: 'own-heading' },
      accessibleName: 'أهلًا بك',
    },
  ])('$name', ({ props, accessibleName }) => {
    render(
      <DialogFrame layer={layers.ordinaryDialogs} {...props}>
        <h2 id="own-heading">أهلًا بك</h2>
      </DialogFrame>,
    );
    const dialog = screen.getByRole('dialog', { name: accessibleName });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.getAttribute('dir')).toBe('rtl');
  });

  it('puts its backdrop on the given layer, with the role asked for', () => {
    render(
      <DialogFrame layer={95} role="alertdialog" label="تأكيد الحذف">
        <button type="button">احذف</button>
      </DialogFrame>,
    );
    const dialog = screen.getByRole('alertdialog', { name: 'تأكيد الحذف' });
    expect((dialog.parentElement as HTMLElement).style.zIndex).toBe('95');
  });

  it('has a head close button only with a title and a close operation, disabled on demand', () => {
    const onClose = vi.fn();
    const { rerender } = render(
      <DialogFrame layer={50} title="الإعدادات" onClose={onClose} closeLabel="إغلاق الإعدادات" />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'إغلاق الإعدادات' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(<DialogFrame layer={50} title="الإعدادات" onClose={onClose} closeDisabled />);
    expect((screen.getByRole('button', { name: 'إغلاق' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    rerender(<DialogFrame layer={50} title="الإعدادات" />);
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('draws what the head adds between the title and the close button, outside the name', () => {
    render(
      <DialogFrame
        layer={50}
        title="الإعدادات"
        headExtra={<button type="button">الدليل</button>}
        onClose={() => undefined}
      />,
    );
    const dialog = screen.getByRole('dialog', { name: 'الإعدادات' });
    const buttons = Array.from(dialog.querySelectorAll('.dialog-frame__head > *'));
    expect(
      buttons.map((element) => element.textContent || element.getAttribute('aria-label')),
    ).toEqual(['الإعدادات', 'الدليل', 'إغلاق']);
  });

  it('takes the focus on opening and gives it back to the opener on closing', () => {
    function Opener({ withFirstField }: { withFirstField: boolean }) {
      const [open, setOpen] = useState(false);
      const field = useRef<HTMLInputElement>(null);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            فتح
          </button>
          {open && (
            <DialogFrame
              layer={50}
              title="نافذة"
              onClose={() => setOpen(false)}
              initialFocus={withFirstField ? field : undefined}
            >
              <input ref={field} aria-label="الاسم" />
            </DialogFrame>
          )}
        </>
      );
    }
    const { rerender } = render(<Opener withFirstField={false} />);
    const opener = screen.getByRole('button', { name: 'فتح' });
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByRole('dialog'));
    fireEvent.click(screen.getByRole('button', { name: 'إغلاق' }));
    expect(document.activeElement).toBe(opener);

    rerender(<Opener withFirstField />);
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'الاسم' }));
  });

  it('leaves the focus where the next dialog put it', () => {
    function Swap() {
      const [second, setSecond] = useState(false);
      return second ? (
        <DialogFrame layer={50} title="الجولة" />
      ) : (
        <DialogFrame layer={50} title="حول">
          <button type="button" onClick={() => setSecond(true)}>
            إعادة الجولة
          </button>
        </DialogFrame>
      );
    }
    render(
      <>
        <button type="button">حول التطبيق</button>
        <Swap />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'إعادة الجولة' }));
    expect(document.activeElement).toBe(screen.getByRole('dialog', { name: 'الجولة' }));
  });

  it('keeps Tab inside the innermost frame and consumes Escape there', () => {
    const outerEscape = vi.fn();
    const innerEscape = vi.fn();
    const { rerender } = render(
      <DialogFrame layer={50} title="الخارجية" onEscape={outerEscape}>
        <button type="button">أ</button>
        <DialogFrame layer={70} role="alertdialog" label="تأكيد" onEscape={innerEscape}>
          <button type="button">ب</button>
          <button type="button">ج</button>
        </DialogFrame>
      </DialogFrame>,
    );
    // The inner frame, mounted with the outer one, keeps the focus it took.
    expect(focused()).toBe('بج');
    screen.getByRole('button', { name: 'ج' }).focus();
    press('Tab');
    expect(focused()).toBe('ب');
    press('Tab', true);
    expect(focused()).toBe('ج');
    press('Escape');
    expect([innerEscape.mock.calls.length, outerEscape.mock.calls.length]).toEqual([1, 0]);

    // A frame without an Escape operation keeps the key from the frame around it too.
    rerender(
      <DialogFrame layer={50} title="الخارجية" onEscape={outerEscape}>
        <DialogFrame layer={70} label="تأكيد">
          <button type="button">ب</button>
        </DialogFrame>
      </DialogFrame>,
    );
    press('Escape');
    expect(outerEscape).not.toHaveBeenCalled();
  });

  it('does not let a press on the backdrop take the focus out of the card', () => {
    render(
      <DialogFrame layer={50} title="نافذة">
        <button type="button">حفظ</button>
      </DialogFrame>,
    );
    const card = screen.getByRole('dialog');
    const onBackdrop = createEvent.mouseDown(card.parentElement!);
    fireEvent(card.parentElement!, onBackdrop);
    expect(onBackdrop.defaultPrevented).toBe(true);
    const onButton = createEvent.mouseDown(screen.getByRole('button', { name: 'حفظ' }));
    fireEvent(screen.getByRole('button', { name: 'حفظ' }), onButton);
    expect(onButton.defaultPrevented).toBe(false);
  });
});
