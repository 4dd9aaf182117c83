import { afterEach, describe, expect, it, vi } from 'vitest';
import { BackendSnapshotStore } from './backendStore';
import { BrowserSnapshotStore } from './browserStore';
import { defaultSnapshot } from './defaults';
import type { HouseholdSnapshot } from './model';
import { installFakeShell, removeFakeShell } from './testing/fakeShell';

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
  vi.resetModules();
});

async function freshChooser() {
  vi.resetModules();
  return (await import('./storageAdapter')).chooseStorageAdapter;
}

describe('chooseStorageAdapter', () => {
  it('answers the host store inside the desktop shell, the same object every time', async () => {
    installFakeShell();
    const choose = await freshChooser();
    const { BackendSnapshotStore: Backend } = await import('./backendStore');
    const store = choose();
    expect(store).toBeInstanceOf(Backend);
    expect(choose()).toBe(store);
  });

  it('answers the browser store on "qelvora-v2" elsewhere, and keeps it when a shell appears', async () => {
    const choose = await freshChooser();
    const { BrowserSnapshotStore: Browser } = await import('./browserStore');
    const store = choose();
    expect(store).toBeInstanceOf(Browser);
    expect((store as BrowserSnapshotStore).databaseName).toBe('qelvora-v2');
    installFakeShell();
    expect(choose()).toBe(store);
  });
});

describe('BackendSnapshotStore', () => {
  it('loads through load_snapshot and answers the host result as it comes', async () => {
    const answer = { data: null, revision: 0 };
    const shell = installFakeShell({ load_snapshot: () => answer });
    expect(await new BackendSnapshotStore().load()).toBe(answer);
    expect(shell.calls).toEqual([{ name: 'load_snapshot', args: {} }]);
  });

  it('saves by sending exactly the data and the expected revision', async () => {
    const shell = installFakeShell({ save_snapshot: () => 8 });
    const data = defaultSnapshot();
    expect(await new BackendSnapshotStore().save(data, 7)).toBe(8);
    expect(shell.calls).toHaveLength(1);
    expect(shell.calls[0].name).toBe('save_snapshot');
    expect(Object.keys(shell.calls[0].args)).toEqual(['data', 'expectedRevision']);
    expect(shell.calls[0].args.data).toBe(data);
    expect(shell.calls[0].args.expectedRevision).toBe(7);
  });

  /** A loaded household of three transactions behind a shell that takes arguments as text. */
  function textShell() {
    // A shell that takes the arguments as text, as the desktop shell's does.
    const texts: string[] = [];
    const transactions = [1, 2, 3].map((n) => ({
      id: `tx-${n}`,
      type: 'expense' as const,
      amount: n * 1.5,
      originalCurrency: 'SYP' as const,
      exchangeRate: 1,
      amountInBase: n * 1.5,
      categoryId: 'cat-home',
      walletId: 'wal-syp',
      date: '2026-09-01T10:00:00.000Z',
      notes: 'خبز "طازج"',
    }));
    const loaded = { data: { ...defaultSnapshot(), transactions }, revision: 4 };
    vi.stubGlobal('__QELVO_SHELL__', {
      invoke: async (name: string) => (name === 'load_snapshot' ? loaded : undefined),
      invokeText: async (_name: string, text: string) => {
        texts.push(text);
        return 5 + texts.length - 1;
      },
    });
    return texts;
  }

  // Patches on textShell, rebuilt from the text kept as the host rebuilds them: the text last
  // sent, or, once keepAnswers() is called, a load's answer until the next save.
  function patchingShell() {
    const shell = (globalThis as Record<string, unknown>).__QELVO_SHELL__ as Record<
      string,
      unknown
    >;
    const patched: { text: string; rebuilt: string | null }[] = [];
    let kept: string | null = null;
    shell.invokePatch = async (
      _name: string,
      pieces: readonly (string | readonly [number, number])[] | null,
      wholeText: () => string,
    ) => {
      const text = wholeText();
      const base = kept;
      const rebuilt =
        pieces === null || base === null
          ? null
          : pieces.map((p) => (typeof p === 'string' ? p : base.slice(p[0], p[1]))).join('');
      patched.push({ text, rebuilt });
      kept = text;
      return 5 + patched.length - 1;
    };
    const keepAnswers = () => {
      const invoke = shell.invoke as (name: string) => Promise<unknown>;
      shell.invokeKeepingAnswer = async (name: string) => {
        kept = JSON.stringify(await invoke(name));
        return { answer: JSON.parse(kept) as unknown, text: kept };
      };
    };
    return { patched, keepAnswers };
  }

  it('sends each save as the text JSON.stringify makes of the data and the revision', async () => {
    const texts = textShell();
    const store = new BackendSnapshotStore();
    const { data } = await store.load();
    // Two saves that keep most records, as the container's writes do.
    const first = { ...data!, transactions: [{ ...data!.transactions[0] }, ...data!.transactions] };
    first.wallets = [...data!.wallets.slice(1), { ...data!.wallets[0], balance: -3.25 }];
    expect(await store.save(first, 4)).toBe(5);
    const second = { ...first, wallets: first.wallets.slice(1) };
    expect(await store.save(second, 5)).toBe(6);
    expect(texts).toEqual([
      JSON.stringify({ data: first, expectedRevision: 4 }),
      JSON.stringify({ data: second, expectedRevision: 5 }),
    ]);
  });

  it('sends a save as pieces of the text it sent before, which make exactly the new text', async () => {
    const texts = textShell();
    const { patched } = patchingShell();
    const store = new BackendSnapshotStore();
    const { data } = await store.load();
    const saves: HouseholdSnapshot[] = [];
    const add = (snapshot: HouseholdSnapshot, n: number): HouseholdSnapshot => ({
      ...snapshot,
      transactions: [{ ...snapshot.transactions[0], id: `tx-new-${n}` }, ...snapshot.transactions],
    });
    saves.push(add(data!, 1));
    saves.push(add(saves[0], 2));
    saves.push({ ...saves[1], transactions: saves[1].transactions.filter((_, i) => i !== 2) });
    saves.push({ ...saves[2], security: { ...saves[2].security, hideAmountsOnHome: true } });
    saves.push({ ...saves[3], wallets: [] });
    saves.push({ ...saves[4], transactions: [] });
    for (const [i, snapshot] of saves.entries()) {
      expect(await store.save(snapshot, 4 + i)).toBe(5 + i);
    }
    expect(texts).toEqual([]);
    expect(patched.map((p) => p.text)).toEqual(
      saves.map((snapshot, i) => JSON.stringify({ data: snapshot, expectedRevision: 4 + i })),
    );
    // The first save after the load has nothing sent to build on; each later one is rebuilt
    // exactly from its pieces.
    expect(patched[0].rebuilt).toBeNull();
    for (const { text, rebuilt } of patched.slice(1)) expect(rebuilt).toBe(text);
  });

  it("writes the loaded records' text after loading, so a save writes only what it changed", async () => {
    vi.useFakeTimers();
    textShell();
    const written: string[] = [];
    const stringify = JSON.stringify;
    vi.spyOn(JSON, 'stringify').mockImplementation((...args: Parameters<typeof stringify>) => {
      const [value] = args;
      const id: unknown = (value as { id?: unknown } | null)?.id;
      if (typeof id === 'string' && id.startsWith('tx-')) written.push(id);
      return stringify(...args);
    });
    const store = new BackendSnapshotStore();
    const { data } = await store.load();
    // The load answers first; the records' text is written in tasks of their own afterwards.
    expect(written).toEqual([]);
    await vi.runAllTimersAsync();
    expect(written).toEqual(['tx-1', 'tx-2', 'tx-3']);
    written.length = 0;
    const changed = { ...data!.transactions[1], amount: 9 };
    await store.save(
      { ...data!, transactions: [data!.transactions[0], changed, data!.transactions[2]] },
      4,
    );
    expect(written).toEqual(['tx-2']);
  });

  it("sends the first save after a load as pieces of the load's answer, which the shell keeps", async () => {
    vi.useFakeTimers();
    textShell();
    const { patched, keepAnswers } = patchingShell();
    keepAnswers();
    const store = new BackendSnapshotStore();
    const { data } = await store.load();
    await vi.runAllTimersAsync();
    const next = {
      ...data!,
      transactions: [{ ...data!.transactions[0], id: 'tx-new' }, ...data!.transactions],
    };
    expect(await store.save(next, 4)).toBe(5);
    expect(patched).toHaveLength(1);
    expect(patched[0].rebuilt).toBe(JSON.stringify({ data: next, expectedRevision: 4 }));
  });

  it('passes the host failure text on unchanged', async () => {
    installFakeShell({
      save_snapshot: () => {
        throw 'REVISION_CONFLICT: expected 1, current 2; reload before saving';
      },
    });
    await expect(new BackendSnapshotStore().save(defaultSnapshot(), 1)).rejects.toBe(
      'REVISION_CONFLICT: expected 1, current 2; reload before saving',
    );
  });
});
