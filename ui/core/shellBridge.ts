// The page's way to the host: the shell injects one object on the global object, whose `invoke`
// carries a command and one JSON argument object and settles with the host's JSON answer or its
// plain error text. Everything here reads the page's globals through guarded look-ups so the
// core still runs in plain Node, where none of them exist.
import { errorText } from './errorText';

export interface ShellBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  /** The same with the argument object already written as JSON text, sent as it is. */
  invokeText?(name: string, argsText: string): Promise<unknown>;
}

/** A member of the page's global object; undefined where it does not exist. */
export function pageGlobal(name: string): unknown {
  return (globalThis as Record<string, unknown>)[name];
}

function shellBridge(): ShellBridge | null {
  const candidate = pageGlobal('__QELVO_SHELL__');
  if (typeof candidate !== 'object' || candidate === null) return null;
  return typeof (candidate as { invoke?: unknown }).invoke === 'function'
    ? (candidate as ShellBridge)
    : null;
}

/** True when the page runs inside the desktop shell; false in an ordinary browser. */
export function isDesktopShell(): boolean {
  return shellBridge() !== null;
}

/** True on the phone edition: the browser's user-agent text names android, in any case. */
export function isAndroid(): boolean {
  const navigator = pageGlobal('navigator');
  if (typeof navigator !== 'object' || navigator === null) return false;
  const userAgent = (navigator as { userAgent?: unknown }).userAgent;
  return typeof userAgent === 'string' && /android/i.test(userAgent);
}

/**
 * Calls a host command with one argument object and answers its JSON result. A failure rejects
 * with the host's text as it came, a plain string, never an error object.
 */
export async function invokeCommand<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const bridge = shellBridge();
  if (bridge === null) {
    throw `Command ${name} needs the desktop shell`;
  }
  try {
    return (await bridge.invoke(name, args)) as T;
  } catch (failure) {
    throw typeof failure === 'string' ? failure : errorText(failure);
  }
}

/**
 * invokeCommand for a caller that can write the argument object's JSON text faster than
 * JSON.stringify: `argsText()` must give exactly JSON.stringify(args), and the shell sends it as
 * it is. A shell without the text form is handed the object.
 */
export async function invokeCommandWithText<T = unknown>(
  name: string,
  args: Record<string, unknown>,
  argsText: () => string,
): Promise<T> {
  const bridge = shellBridge();
  if (bridge === null || typeof bridge.invokeText !== 'function') return invokeCommand(name, args);
  try {
    return (await bridge.invokeText(name, argsText())) as T;
  } catch (failure) {
    throw typeof failure === 'string' ? failure : errorText(failure);
  }
}
