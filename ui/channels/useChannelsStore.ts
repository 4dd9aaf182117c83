// The channel dialogs' and the update banner's binding to the channels' container; they re-render
// when the part they select changes.
import { useStore } from 'zustand';
import { channelsStore, type ChannelsState } from './channelsStore';

export function useChannelsStore<T>(selector: (state: ChannelsState) => T): T {
  return useStore(channelsStore, selector);
}
