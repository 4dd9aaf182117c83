// Injected at document start in the main frame: the page's only way to reach the host.
// Each call is one POST of the JSON text of the arguments to the command channel, always a string;
// the host answers with the JSON result (status 200) or with the plain error text (any other
// status).
(() => {
  'use strict';
  const channel = 'ipc://localhost/';
  // A page under remote control (the save benchmark) marks when each call's text was made and
  // when its answer was read.
  const mark = navigator.webdriver === true ? (step) => performance.mark(step) : () => {};

  function invoke(name, args) {
    return send(name, JSON.stringify(args === undefined ? {} : args));
  }

  // The arguments object already written as JSON text by the caller.
  function invokeText(name, argsText) {
    if (typeof argsText !== 'string') return Promise.reject('the arguments must be a JSON text');
    return send(name, argsText);
  }

  async function send(name, body) {
    mark(`qelvo-${name}-serialised`);
    let response;
    try {
      response = await fetch(channel + encodeURIComponent(String(name)), {
        method: 'POST',
        body,
        headers: { 'Content-Type': 'text/plain;charset=UTF-8' },
        cache: 'no-store',
      });
    } catch (error) {
      throw String(error && error.message ? error.message : error);
    }
    const text = await response.text();
    mark(`qelvo-${name}-received`);
    if (!response.ok) {
      throw text;
    }
    const answer = JSON.parse(text);
    mark(`qelvo-${name}-parsed`);
    return answer;
  }

  Object.defineProperty(window, '__QELVO_SHELL__', {
    value: { invoke, invokeText },
    writable: false,
    configurable: true,
    enumerable: false,
  });
})();
