// A stand-in for the object the desktop shell injects into the page, for tests. Each command is
// answered by its handler; a handler that throws makes the call reject with what it threw, as the
// shell rejects with the host's plain error text.

export interface ShellCall {
  name: string;
  args: Record<string, unknown>;
}

export type ShellHandler = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
  /** Every call, in the order made. */
  readonly calls: ShellCall[];
  /** Sets or replaces the answer of one command. */
  handle(name: string, handler: ShellHandler): void;
}

/** Puts a fake shell on the global object; calls without a handler fail like an unknown command. */
export function installFakeShell(handlers: Record<string, ShellHandler> = {}): FakeShell {
  const table = new Map(Object.entries(handlers));
  const calls: ShellCall[] = [];
  const invoke = async (name: string, args: Record<string, unknown>) => {
    calls.push({ name, args });
    const handler = table.get(name);
    if (!handler) throw `Command ${name} not found`;
    return handler(args);
  };
  Object.defineProperty(globalThis, '__QELVO_SHELL__', {
    value: { invoke },
    configurable: true,
    writable: false,
    enumerable: false,
  });
  return { calls, handle: (name, handler) => void table.set(name, handler) };
}

export function removeFakeShell(): void {
  delete (globalThis as Record<string, unknown>).__QELVO_SHELL__;
}
