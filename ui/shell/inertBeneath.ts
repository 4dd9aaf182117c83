// A layer that must really shut the page off (the lock screen) makes everything drawn beneath it
// inert: not focusable, not clickable, hidden from assistive technology. Beneath means before it
// in the document, at every level up to the body: the header, the views and the overlays mounted
// earlier. What is mounted after it (layers drawn above, such as the exit dialog) stays usable.
import type { KeyboardEvent as ReactKeyboardEvent } from 'react';

/**
 * Marks every element before `layer` inert, also elements that appear there later, until the
 * returned function is called. Elements that were inert already are left as they were.
 */
export function makeBeneathInert(layer: Element): () => void {
  const marked = new Set<Element>();
  const body = layer.ownerDocument.body;

  const chain: Element[] = [];
  for (let node: Element | null = layer; node && node !== body; node = node.parentElement) {
    chain.push(node);
  }

  const apply = () => {
    for (const node of chain) {
      let sibling = node.previousElementSibling;
      for (; sibling; sibling = sibling.previousElementSibling) {
        if (!sibling.hasAttribute('inert')) {
          sibling.setAttribute('inert', '');
          marked.add(sibling);
        }
      }
    }
  };

  apply();
  // Views re-render beneath the layer: a banner or a dialog that appears must not be reachable.
  const observer = new MutationObserver(apply);
  for (const node of chain) {
    if (node.parentElement) observer.observe(node.parentElement, { childList: true });
  }

  return () => {
    observer.disconnect();
    for (const element of marked) element.removeAttribute('inert');
    marked.clear();
  };
}

/** The elements of a container that Tab can reach, in document order. */
function tabStops(container: Element): HTMLElement[] {
  const candidates = container.querySelectorAll<HTMLElement>(
    'button, [href], input, select, textarea, summary, [tabindex]',
  );
  return Array.from(candidates).filter(
    (element) =>
      element.tabIndex >= 0 &&
      !(element as HTMLButtonElement).disabled &&
      element.closest('[inert]') === null,
  );
}

/**
 * Keeps Tab and Shift+Tab cycling inside a container: from its last stop to its first and back.
 * Meant for a keydown handler on the container.
 */
export function keepTabInside(container: Element, event: KeyboardEvent | ReactKeyboardEvent): void {
  if (event.key !== 'Tab') return;
  const stops = tabStops(container);
  if (stops.length === 0) {
    event.preventDefault();
    return;
  }
  const first = stops[0];
  const last = stops[stops.length - 1];
  const active = container.ownerDocument.activeElement;
  const inside = active instanceof HTMLElement && stops.includes(active);
  if (event.shiftKey && (!inside || active === first)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (!inside || active === last)) {
    event.preventDefault();
    first.focus();
  }
}
