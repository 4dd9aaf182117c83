// Injected after the bridge: window events from the host and control of the page's own window.
(() => {
  'use strict';
  const shell = window.__QELVO_SHELL__;
  const listeners = new Map();

  // Registers a handler for a host event ("close-requested"); resolves with a function that
  // removes it. The host forwards an event to the page only while somebody listens.
  async function listen(event, handler) {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    set.add(handler);
    await shell.invoke('shell:event|listen', { event: name });
    return async () => {
      set.delete(handler);
      if (set.size === 0) {
        listeners.delete(name);
        await shell.invoke('shell:event|unlisten', { event: name });
      }
    };
  }

  // Called by the host with the event's name and its JSON payload.
  function dispatch(event, payload) {
    const set = listeners.get(String(event));
    if (!set) return false;
    for (const handler of Array.from(set)) {
      try {
        handler({ event: String(event), payload });
      } catch (error) {
        console.error(error);
      }
    }
    return true;
  }

  function destroyWindow() {
    return shell.invoke('shell:window|destroy', {});
  }

  shell.listen = listen;
  shell.destroyWindow = destroyWindow;
  Object.defineProperty(shell, '__dispatch', { value: dispatch, enumerable: false });
})();
