// A local storage over a map, for tests, put on the global object with vi.stubGlobal (a test
// file undoes it with vi.unstubAllGlobals). With `failing` every read and write throws, as a
// locked-down browser does.
import { vi } from 'vitest';

export interface StorageStub {
  entries: Map<string, string>;
  /** The keys read, in the order read. */
  reads: string[];
}

export function installLocalStorage(
  entries: Record<string, string> = {},
  failing = false,
): StorageStub {
  const stub: StorageStub = { entries: new Map(Object.entries(entries)), reads: [] };
  const refuse = () => {
    throw new DOMException('The operation is insecure.', 'SecurityError');
  };
  vi.stubGlobal('localStorage', {
    getItem: (key: string) => {
      if (failing) refuse();
      stub.reads.push(key);
      return stub.entries.get(key) ?? null;
    },
    setItem: (key: string, value: string) =>
      failing ? refuse() : void stub.entries.set(key, value),
    removeItem: (key: string) => void stub.entries.delete(key),
    clear: () => stub.entries.clear(),
    key: () => null,
    get length() {
      return stub.entries.size;
    },
  });
  return stub;
}
