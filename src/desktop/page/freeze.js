// Injected last: the shell object is complete, so page code can no longer replace or extend it.
(() => {
  'use strict';
  const shell = window.__QELVO_SHELL__;
  Object.freeze(shell);
  Object.defineProperty(window, '__QELVO_SHELL__', { configurable: false });
})();
