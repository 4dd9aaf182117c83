// Injected at document start in the main frame: the page's only way to reach the host.
// Each call is one POST of the JSON text of the arguments to the command channel, always a string;
// the host answers with the JSON result (status 200) or with the plain error text (any other
// status).
(() => {
  'use strict';
  const channel = 'ipc://localhost/';
  // The host reads only calls that carry this run's key, handed over by the shell just before
  // this script runs; taken away here, before any script of the page can see it. What page code
  // could post itself (a Blob, a File, a form) never reaches the host's reader.
  const key = window.__QELVO_BRIDGE_KEY__;
  delete window.__QELVO_BRIDGE_KEY__;
  // Kept as they are now: page code that replaces them later must not change what is sent.
  const post = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const toText = String;
  // A page under remote control (the save benchmark) marks when each call's text was made and
  // when its answer was read.
  const mark = navigator.webdriver === true ? (step) => performance.mark(step) : () => {};

  // A long text that differs little from the one sent before through invokePatch goes as the
  // pieces that changed: the host keeps the last such text under a number, and rebuilds the next
  // one from it (host/call_texts.h). The numbers start at random, so that a reloaded page never
  // names a text its predecessor had kept.
  const start = new Uint32Array(2);
  crypto.getRandomValues(start);
  let nextNumber = (start[0] & 0xfffff) * 0x100000000 + start[1];
  let keptNumber = null;
  let patchCalls = 0; // invokePatch calls made, each keeping a text of its own
  const baseGone = 'BASE_TEXT_GONE';

  // The page's first call is the household's load, which the host has usually read ahead. It is
  // asked for here once the page has drawn its first frame: asked for earlier, its answer would
  // travel beside the page's own script, styles and font and hold that frame up; asked for then,
  // it travels while the page's script is still loading. The page's first load_snapshot call
  // takes it, unless a save was sent before (the early answer would then be older than the
  // save); a call of either before the first frame means none is asked for. The host keeps its
  // answer, the text that the page's first save can be a patch on.
  let earlyLoad = null;
  let earlyLoadWanted = true;
  try {
    new PerformanceObserver((_, observer) => {
      observer.disconnect();
      if (!earlyLoadWanted) return;
      earlyLoadWanted = false;
      earlyLoad = sendKeepingAnswer('load_snapshot', '{}');
      earlyLoad.catch(() => {});
    }).observe({ type: 'paint', buffered: true });
  } catch {
    earlyLoadWanted = false;
  }

  // The early load's answer text, when `name` and `body` ask for it.
  function takeEarlyLoad(name, body) {
    const early = earlyLoad;
    if (name === 'load_snapshot' && body === '{}') {
      earlyLoadWanted = false;
      earlyLoad = null;
      return early;
    }
    if (name === 'save_snapshot') {
      earlyLoadWanted = false;
      earlyLoad = null;
    }
    return null;
  }

  function earlyLoadOpen() {
    return earlyLoad !== null || earlyLoadWanted;
  }

  function invoke(name, args) {
    return call(name, stringify(args === undefined ? {} : args));
  }

  // The arguments object already written as JSON text by the caller.
  function invokeText(name, argsText) {
    return call(name, argsText);
  }

  function call(name, body) {
    const early = earlyLoadOpen() && takeEarlyLoad(toText(name), body);
    return early ? early.then((text) => parseAnswer(name, text)) : send(name, body);
  }

  // invoke, answering { answer, text }: the answer and its JSON text, which the host keeps, so
  // that the next invokePatch can name stretches of it.
  async function invokeKeepingAnswer(name, args) {
    const body = stringify(args === undefined ? {} : args);
    const early = earlyLoadOpen() && takeEarlyLoad(toText(name), body);
    const text = await (early || sendKeepingAnswer(toText(name), body));
    return { answer: parseAnswer(name, text), text };
  }

  // The answer's text; kept by the host, once answered, as the base of the next patch, unless a
  // patch call kept a text of its own meanwhile.
  async function sendKeepingAnswer(name, body) {
    const keep = toText(nextNumber++);
    const callsBefore = patchCalls;
    const text = await sendForText(name, body, { 'X-Qelvo-Keep-Answer': keep });
    if (patchCalls === callsBefore) keptNumber = keep;
    return text;
  }

  // `pieces` (or null) make the arguments' text from the text sent last: literal texts, and
  // [from, to] for that text's stretch between the two UTF-16 positions. `wholeText()` makes the
  // whole text, which goes when no patch can.
  async function invokePatch(name, pieces, wholeText) {
    if (typeof wholeText !== 'function' || (pieces !== null && !Array.isArray(pieces))) {
      throw 'the arguments must be a JSON text';
    }
    if (earlyLoadOpen()) takeEarlyLoad(toText(name), null);
    const keep = toText(nextNumber++);
    const base = keptNumber;
    keptNumber = keep; // kept by the host once the call arrives, whatever its answer
    patchCalls += 1;
    if (base !== null && pieces !== null) {
      try {
        const headers = { 'X-Qelvo-Keep': keep, 'X-Qelvo-Base': base };
        return await send(name, patchText(pieces), headers);
      } catch (failure) {
        if (failure !== baseGone) throw failure;
      }
    }
    return send(name, wholeText(), { 'X-Qelvo-Keep': keep });
  }

  // The patch names the length of the text it makes, which its pieces add up to.
  function patchText(pieces) {
    let rows = '';
    let literals = '';
    let length = 0;
    for (const piece of pieces) {
      if (typeof piece === 'string') {
        rows += `t${piece.length}\n`;
        literals += piece;
        length += piece.length;
      } else {
        rows += `c${piece[0]} ${piece[1]}\n`;
        length += piece[1] - piece[0];
      }
    }
    return `${pieces.length} ${length}\n` + rows + literals;
  }

  async function send(name, body, extraHeaders) {
    return parseAnswer(name, await sendForText(name, body, extraHeaders));
  }

  function parseAnswer(name, text) {
    const answer = JSON.parse(text);
    mark(`qelvo-${name}-parsed`);
    return answer;
  }

  // The answer's text, or the host's failure text thrown.
  async function sendForText(name, body, extraHeaders) {
    if (typeof body !== 'string') throw 'the arguments must be a JSON text';
    mark(`qelvo-${name}-serialised`);
    let response;
    try {
      // Neither object has a prototype: fetch looks up members it was not given (its options,
      // the headers' iterator) through the prototype chain, where a getter of page code would be
      // called with the object, and so with the key, in hand.
      response = await post(channel + encode(toText(name)), {
        __proto__: null,
        method: 'POST',
        body,
        headers: {
          __proto__: null,
          ...extraHeaders,
          'Content-Type': 'text/plain;charset=UTF-8',
          'X-Qelvo-Key': key,
        },
        cache: 'no-store',
      });
    } catch (error) {
      throw toText(error && error.message ? error.message : error);
    }
    const text = await response.text();
    mark(`qelvo-${name}-received`);
    if (!response.ok) {
      throw text;
    }
    return text;
  }

  Object.defineProperty(window, '__QELVO_SHELL__', {
    value: { invoke, invokeText, invokePatch, invokeKeepingAnswer },
    writable: false,
    configurable: true,
    enumerable: false,
  });
})();
