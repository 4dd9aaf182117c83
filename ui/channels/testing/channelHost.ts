// The host's two cache commands over an in-memory folder, for tests, with a way to hold back the
// answers of loads so that a test can interleave two read-modify-writes.
import { installFakeShell, type FakeShell } from '../../core/testing/fakeShell';

export interface ChannelHost {
  shell: FakeShell;
  /** The cache files by channel name, as the host would hold them. */
  files: Map<string, string>;
  /** While true, loads wait until `releaseLoads` is called. */
  holdLoads: boolean;
  /** Answers the loads held so far, each with the file as it is now. */
  releaseLoads(): void;
  /** Number of loads waiting. */
  heldLoads(): number;
  /** The channel's file parsed, or undefined when there is none. */
  stored(name: string): unknown;
}

export function installChannelHost(initial: Record<string, unknown> = {}): ChannelHost {
  const files = new Map(
    Object.entries(initial).map(([name, value]) => [name, JSON.stringify(value)]),
  );
  const held: Array<() => void> = [];
  const host: ChannelHost = {
    shell: installFakeShell({
      load_channel_cache: (args) => {
        const name = args.name as string;
        const answer = () => files.get(name) ?? null;
        if (!host.holdLoads) return answer();
        return new Promise((resolve) => held.push(() => resolve(answer())));
      },
      save_channel_cache: (args) => {
        files.set(args.name as string, args.json as string);
        return null;
      },
      get_is_portable: () => false,
    }),
    files,
    holdLoads: false,
    releaseLoads() {
      for (const release of held.splice(0)) release();
    },
    heldLoads: () => held.length,
    stored(name) {
      const text = files.get(name);
      return text === undefined ? undefined : JSON.parse(text);
    },
  };
  return host;
}
