// The state of the maker's channels, apart from the household's container: what the news and
// products dialogs show, whether they are open, and whether there is news the user has not opened.
// Channel work is never awaited by the views and never fails: a missing network or cache only
// leaves the cached or built-in data in place.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { invokeCommand, isDesktopShell } from '../core/shellBridge';
import { channelMaxAgeMs, isStale } from './channelFetch';
import {
  changeNewsCache,
  fetchNewsManifest,
  hasUnreadNews,
  readNewsCache,
  type NewsItem,
} from './newsChannel';
import { fetchLiveProducts, initialProductsSource, type ProductsSource } from './productsChannel';
import { createUpdateSlice, type UpdateState } from './updateChannel';

export interface ChannelsState extends UpdateState {
  initialized: boolean;
  newsItems: NewsItem[];
  newsUpdatedAt: string;
  newsUnread: boolean;
  newsOpen: boolean;
  productsSource: ProductsSource | null;
  productsOpen: boolean;
  isPortable: boolean;

  /** Once per run: the cached news and products, fresh copies when they are old, the flags. */
  initChannels(): Promise<void>;
  /** True when a new manifest was fetched and stored; a fresh cache is kept unless forced. */
  fetchNews(force?: boolean): Promise<boolean>;
  openNews(): void;
  closeNews(): void;
  openProducts(): void;
  closeProducts(): void;
}

export type ChannelsStore = StoreApi<ChannelsState>;

function needsLiveProducts(source: ProductsSource | null): boolean {
  return source === null || source.kind === 'shipped' || isStale(source.fetchedAt, channelMaxAgeMs);
}

export function createChannelsStore(): ChannelsStore {
  return createStore<ChannelsState>()((set, get) => {
    const refreshProducts = async (): Promise<void> => {
      try {
        const live = await fetchLiveProducts();
        if (live !== null) set({ productsSource: live });
      } catch {
        // What is shown stays.
      }
    };

    return {
      ...createUpdateSlice(set, get),
      initialized: false,
      newsItems: [],
      newsUpdatedAt: '',
      newsUnread: false,
      newsOpen: false,
      productsSource: null,
      productsOpen: false,
      isPortable: false,

      async initChannels() {
        if (get().initialized) return;
        set({ initialized: true });

        const news = await readNewsCache();
        if (news !== null) {
          set({
            newsItems: news.manifest.items,
            newsUpdatedAt: news.manifest.updated_at,
            newsUnread: hasUnreadNews(news),
          });
        }
        void get().fetchNews(false);

        const initial = await initialProductsSource();
        // A fetch started meanwhile by opening the dialog may already have put the live list.
        if (get().productsSource === null) set({ productsSource: initial });
        if (needsLiveProducts(initial)) void refreshProducts();

        if (isDesktopShell()) {
          try {
            set({ isPortable: (await invokeCommand('get_is_portable')) === true });
          } catch {
            // Not portable, as far as the channels can tell.
          }
          // Once the flag is known, so that an offer shows the right path; never awaited.
          void get().checkForUpdates(false);
        }
      },

      async fetchNews(force = false) {
        try {
          const cached = await readNewsCache();
          if (!force && cached !== null && !isStale(cached.fetchedAt, channelMaxAgeMs))
            return false;
          const manifest = await fetchNewsManifest();
          if (manifest === null) return false;
          const fetchedAt = new Date().toISOString();
          // The seen version as the cache holds it now, not when the fetch began: opening the
          // dialog meanwhile must not be undone.
          const stored = await changeNewsCache((current) => ({
            fetchedAt,
            seenVersion: current?.seenVersion ?? 0,
            manifest,
          }));
          set({
            newsItems: manifest.items,
            newsUpdatedAt: manifest.updated_at,
            newsUnread: hasUnreadNews(stored),
          });
          return true;
        } catch {
          return false;
        }
      },

      openNews() {
        set({ newsOpen: true });
        const markSeen = changeNewsCache((current) =>
          current === null ? null : { ...current, seenVersion: current.manifest.version },
        );
        const clearUnread = () => set({ newsUnread: false });
        markSeen.then(clearUnread, clearUnread);
        void get().fetchNews(false);
      },

      closeNews() {
        set({ newsOpen: false });
      },

      openProducts() {
        set({ productsOpen: true });
        if (needsLiveProducts(get().productsSource)) void refreshProducts();
      },

      closeProducts() {
        set({ productsOpen: false });
      },
    };
  });
}

export const channelsStore: ChannelsStore = createChannelsStore();
