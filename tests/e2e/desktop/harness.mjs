// Waiting helpers shared by the desktop end-to-end tests.
import { watch } from 'node:fs';

// Resolves with the first truthy value of `expression` in the page, re-checked on every change
// of the document (the driver's script timeout bounds the wait).
export function whenPage(session, expression) {
  return session.runAsync(`
    const done = arguments[arguments.length - 1];
    const probe = () => { try { return ${expression}; } catch { return null; } };
    const first = probe();
    if (first) { done(first); return; }
    const observer = new MutationObserver(() => {
      const value = probe();
      if (value) { observer.disconnect(); done(value); }
    });
    observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });`);
}

// Resolves once `check()` holds for `folder`, re-checked on every change in it; rejects after `ms`.
export function whenFolderSettles(folder, check, ms = 10_000) {
  return new Promise((resolve, reject) => {
    const watcher = watch(folder);
    const timer = setTimeout(() => {
      watcher.close();
      reject(new Error(`condition not met within ${ms} ms in ${folder}`));
    }, ms);
    const probe = () => {
      if (!check()) return;
      clearTimeout(timer);
      watcher.close();
      resolve();
    };
    watcher.on('change', probe);
    probe();
  });
}
