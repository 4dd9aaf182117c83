// The family's own texts (names, notes, categories, news) reach the page from many views. Rather
// than every view remembering to, one watcher shows every text of the page in the form that the
// engine draws with its letters in place (`withMarksInPlace`). Only what is drawn changes: the
// stored data, the values of input fields and what the views hold stay as they were.
import { withMarksInPlace } from '../core/arabicMarks';

// Text that is not drawn as page text, or that the user edits.
const leftAlone = 'script, style, textarea, [contenteditable]';

function mend(node: Text): void {
  const mended = withMarksInPlace(node.data);
  if (mended === node.data || node.parentElement?.closest(leftAlone)) return;
  node.data = mended;
}

function mendAll(root: Node): void {
  if (root.nodeType === Node.TEXT_NODE) {
    mend(root as Text);
    return;
  }
  const walker = root.ownerDocument!.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) mend(node as Text);
}

/**
 * Mends the texts under `root` now and whenever they change, until the returned function is
 * called. Mending is idempotent, so the watcher's own changes end there.
 */
export function keepMarksInPlace(root: Element): () => void {
  mendAll(root);
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'characterData') mend(record.target as Text);
      else record.addedNodes.forEach(mendAll);
    }
  });
  observer.observe(root, { subtree: true, childList: true, characterData: true });
  return () => observer.disconnect();
}
