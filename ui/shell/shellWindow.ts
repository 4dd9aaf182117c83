// The main window's events and control, as the desktop shell's page script offers them on the
// same object as the command bridge. While the page listens for the close request, the host keeps
// the window open and hands the request to the page instead.
import { pageGlobal } from '../core/shellBridge';

/** The event the host sends when the user asks to close the window. */
export const closeRequestedEvent = 'close-requested';

type Unlisten = () => Promise<void> | void;

interface WindowShell {
  listen(
    event: string,
    handler: (event: { event: string; payload: unknown }) => void,
  ): Promise<Unlisten>;
  destroyWindow(): Promise<unknown>;
}

function windowShell(): Partial<WindowShell> | null {
  const shell = pageGlobal('__QELVO_SHELL__');
  return typeof shell === 'object' && shell !== null ? (shell as Partial<WindowShell>) : null;
}

/**
 * Hands each payload of the host's event to the handler until the answered function is called.
 * Rejects with the shell's reason when it cannot listen.
 */
export async function listenForShellEvent(
  event: string,
  handler: (payload: unknown) => void,
): Promise<Unlisten> {
  const shell = windowShell();
  if (typeof shell?.listen !== 'function') throw new Error('Window events are not available');
  return shell.listen(event, (received) => handler(received?.payload));
}

/** Hands the window's close requests to the handler until the answered function is called. */
export async function listenForCloseRequest(handler: () => void): Promise<Unlisten> {
  return listenForShellEvent(closeRequestedEvent, () => handler());
}

/** Destroys the page's own window; the process ends with its last window. */
export async function destroyCurrentWindow(): Promise<void> {
  const shell = windowShell();
  if (typeof shell?.destroyWindow !== 'function') {
    throw new Error('Window control is not available');
  }
  await shell.destroyWindow();
}
