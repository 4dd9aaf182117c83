// Two page-wide habits of number fields: the mouse wheel never changes a number (nor scrolls the
// page over one), and entering a number or money field selects its text so typing replaces it.

function isNumberInput(target: EventTarget | null): target is HTMLInputElement {
  return target instanceof HTMLInputElement && target.type === 'number';
}

const installed = new WeakSet<Window>();

/** Installs both listeners once per window, in the capture phase. */
export function installInputBehaviour(win: Window = window): void {
  if (installed.has(win)) return;
  installed.add(win);
  win.addEventListener(
    'wheel',
    (event) => {
      if (isNumberInput(event.target)) event.preventDefault();
    },
    { capture: true, passive: false },
  );
  win.addEventListener(
    'focusin',
    (event) => {
      const { target } = event;
      if (!(target instanceof HTMLInputElement)) return;
      if (target.type !== 'number' && !target.hasAttribute('data-money')) return;
      target.select();
    },
    { capture: true },
  );
}
