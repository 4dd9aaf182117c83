// What the shell uses of the maker's channels (news and products), handed in by the entry point
// so that the shell imports no feature folder. The channels' own store fits this shape as it is.
import { useSyncExternalStore } from 'react';

export interface ShellChannelsState {
  newsUnread: boolean;
  /** Once per run; the layout calls it when it is first shown. */
  initChannels(): unknown;
  openNews(): void;
  openProducts(): void;
}

export interface ShellChannels {
  getState(): ShellChannelsState;
  subscribe(listener: () => void): () => void;
}

const idle: ShellChannelsState = Object.freeze({
  newsUnread: false,
  initChannels: () => undefined,
  openNews: () => undefined,
  openProducts: () => undefined,
});

/** Without channels (tests of the shell alone) the buttons do nothing and nothing is unread. */
export const noChannels: ShellChannels = Object.freeze({
  getState: () => idle,
  subscribe: () => () => undefined,
});

/** Whether there is news the user has not opened; re-renders its user when that changes. */
export function useNewsUnread(channels: ShellChannels): boolean {
  return useSyncExternalStore(channels.subscribe, () => channels.getState().newsUnread);
}
