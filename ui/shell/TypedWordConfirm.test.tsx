// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DeletionConfirm } from './TypedWordConfirm';

afterEach(cleanup);

function show(busy: boolean) {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  render(
    <DeletionConfirm
      title="حذف محفظة"
      titleId="wallet-delete-title"
      busy={busy}
      onConfirm={onConfirm}
      onCancel={onCancel}
    >
      <p>تفاصيل</p>
    </DeletionConfirm>,
  );
  return { onConfirm, onCancel };
}

describe('DeletionConfirm', () => {
  it('is named by its heading of the given id and confirms only on the exact word', () => {
    const { onConfirm } = show(false);
    const dialog = screen.getByRole('alertdialog', { name: 'حذف محفظة' });
    expect(dialog.getAttribute('aria-labelledby')).toBe('wallet-delete-title');
    const confirm = screen.getByRole('button', { name: 'حذف نهائي' }) as HTMLButtonElement;
    const box = screen.getByLabelText('اكتب كلمة «احذف» للتأكيد');
    for (const [typed, enabled] of [
      ['احذف ', false],
      ['حذف', false],
      ['احذف', true],
    ] as const) {
      fireEvent.change(box, { target: { value: typed } });
      expect(confirm.disabled).toBe(!enabled);
    }
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('closes from its head button like the cancel button, except while busy', () => {
    const { onCancel } = show(false);
    fireEvent.click(screen.getByRole('button', { name: 'إغلاق' }));
    fireEvent.click(screen.getByRole('button', { name: 'إلغاء' }));
    expect(onCancel).toHaveBeenCalledTimes(2);
    cleanup();
    show(true);
    expect((screen.getByRole('button', { name: 'إغلاق' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
  });
});
