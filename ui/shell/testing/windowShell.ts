// A fake desktop shell with the real page script of window events on it: the dialog under test
// listens, unlistens and destroys the window exactly as it does in the program, and a test sends
// the close request the way the host does, through the script's dispatcher.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { installFakeShell, type FakeShell, type ShellHandler } from '../../core/testing/fakeShell';

const windowEventsScript = readFileSync(
  resolve(dirname(fileURLToPath(import.meta.url)), '../../../src/desktop/page/window_events.js'),
  'utf8',
);

export interface WindowShell extends FakeShell {
  /**
   * The host's close request: true when the page took it; false when nobody listened, so that
   * the host would have closed the window itself.
   */
  requestClose(): boolean;
  /** Any other host event, handed over as the host does; true when the page listened. */
  dispatch(event: string, payload: unknown): boolean;
}

/** Window commands answer null unless a test hands in its own handler. */
export function installWindowShell(handlers: Record<string, ShellHandler> = {}): WindowShell {
  const shell = installFakeShell({
    'shell:event|listen': () => null,
    'shell:event|unlisten': () => null,
    'shell:window|destroy': () => null,
    ...handlers,
  });
  new Function('window', windowEventsScript)(globalThis);
  const page = (globalThis as Record<string, unknown>).__QELVO_SHELL__ as {
    __dispatch(event: string, payload: unknown): boolean;
  };
  return {
    ...shell,
    requestClose: () => page.__dispatch('close-requested', null),
    dispatch: (event, payload) => page.__dispatch(event, payload),
  };
}
