// The page's way to the host: the shell injects one object on the global object, whose `invoke`
// carries a command and one JSON argument object and settles with the host's JSON answer or its
// plain error text. Everything here reads the page's globals through guarded look-ups so the
// core still runs in plain Node, where none of them exist.
// The whole route of a save, page to store, one line per hop: the README's layout section.
import { errorText } from './errorText';
import type { HostAnswer, HostArgs, HostArgsParameter, HostCommandName } from './hostCommands';

export interface ShellBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  /** The same with the argument object already written as JSON text, sent as it is. */
  invokeText?(name: string, argsText: string): Promise<unknown>;
  /**
   * invokeText for a text that `pieces` (or null) make from the text last sent this way:
   * literal texts, and [from, to] for that text's stretch between the two UTF-16 positions. The
   * shell sends only what changed when it can, else the whole text, which it asks `argsText` for.
   */
  invokePatch?(
    name: string,
    pieces: readonly (string | readonly [number, number])[] | null,
    argsText: () => string,
  ): Promise<unknown>;
  /** invoke, with the answer's JSON text, which the next invokePatch may name stretches of. */
  invokeKeepingAnswer?(
    name: string,
    args: Record<string, unknown>,
  ): Promise<{ answer: unknown; text: string }>;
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

// What a call rejects with: the host's text as it came, or the text of anything else thrown.
function failureText(failure: unknown): string {
  return typeof failure === 'string' ? failure : errorText(failure);
}

/**
 * Calls a host command with one argument object and answers its JSON result. A failure rejects
 * with the host's text as it came, a plain string, never an error object.
 */
export async function invokeCommand<N extends HostCommandName>(
  name: N,
  ...[args = {}]: HostArgsParameter<N>
): Promise<HostAnswer<N>> {
  const bridge = shellBridge();
  if (bridge === null) {
    throw `Command ${name} needs the desktop shell`;
  }
  try {
    return (await bridge.invoke(name, args)) as HostAnswer<N>;
  } catch (failure) {
    throw failureText(failure);
  }
}

/**
 * invokeCommand, with the answer's JSON text where the shell keeps it for the next patch (see
 * invokeCommandWithText); a shell that does not gives null.
 */
export async function invokeCommandKeepingAnswer<N extends HostCommandName>(
  name: N,
  ...[args = {}]: HostArgsParameter<N>
): Promise<{ answer: HostAnswer<N>; text: string | null }> {
  const bridge = shellBridge();
  if (bridge === null || typeof bridge.invokeKeepingAnswer !== 'function') {
    return { answer: await invokeCommand(name, ...([args] as HostArgsParameter<N>)), text: null };
  }
  try {
    const { answer, text } = await bridge.invokeKeepingAnswer(name, args);
    return { answer: answer as HostAnswer<N>, text };
  } catch (failure) {
    throw failureText(failure);
  }
}

/** The argument object's JSON text, and the pieces that make it from the text sent before. */
export interface ArgsText {
  /** The whole text, made when it is asked for. */
  text: () => string;
  pieces: readonly (string | readonly [number, number])[] | null;
}

/**
 * invokeCommand for a caller that can write the argument object's JSON text faster than
 * JSON.stringify: `argsText()` must give exactly JSON.stringify(args), with, where it can, the
 * pieces that make it from the last text it gave (see ShellBridge.invokePatch). A shell without
 * the text form is handed the object; one without patches, the whole text.
 */
export async function invokeCommandWithText<N extends HostCommandName>(
  name: N,
  args: HostArgs<N>,
  argsText: () => ArgsText,
): Promise<HostAnswer<N>> {
  const bridge = shellBridge();
  if (bridge === null || typeof bridge.invokeText !== 'function') {
    return invokeCommand(name, ...([args] as HostArgsParameter<N>));
  }
  try {
    const { text, pieces } = argsText();
    if (typeof bridge.invokePatch === 'function') {
      return (await bridge.invokePatch(name, pieces, text)) as HostAnswer<N>;
    }
    return (await bridge.invokeText(name, text())) as HostAnswer<N>;
  } catch (failure) {
    throw failureText(failure);
  }
}
