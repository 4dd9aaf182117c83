// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installInputBehaviour } from './inputBehaviour';

function field(type: string, money = false): HTMLInputElement {
  const input = document.createElement('input');
  input.type = type;
  input.value = '1250';
  if (money) input.setAttribute('data-money', '');
  document.body.append(input);
  return input;
}

beforeAll(() => {
  installInputBehaviour(window);
  // A second call must not install the listeners twice.
  installInputBehaviour(window);
});

afterEach(() => {
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

describe('page-wide input behaviour', () => {
  it.each<[string, string, boolean]>([
    ['a number field', 'number', true],
    ['a text field', 'text', false],
  ])('cancels the wheel over %s: %s', (_, type, cancelled) => {
    const input = field(type);
    const wheel = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: -100 });
    input.dispatchEvent(wheel);
    expect(wheel.defaultPrevented).toBe(cancelled);
  });

  it.each<[string, string, boolean, number]>([
    ['a number field', 'number', false, 1],
    ['a money field', 'text', true, 1],
    ['a plain text field', 'text', false, 0],
  ])('selects the whole text when focus enters %s', (_, type, money, selections) => {
    const input = field(type, money);
    const select = vi.spyOn(input, 'select');
    input.focus();
    expect(select).toHaveBeenCalledTimes(selections);
  });

  it('selects a money field focused inside a handler that stops the event', () => {
    const wrapper = document.createElement('div');
    wrapper.addEventListener('focusin', (event) => event.stopPropagation());
    document.body.append(wrapper);
    const input = document.createElement('input');
    input.setAttribute('data-money', '');
    input.value = '75';
    wrapper.append(input);
    input.focus();
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 2]);
  });
});
