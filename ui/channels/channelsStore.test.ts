import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { removeFakeShell } from '../core/testing/fakeShell';
import { createChannelsStore, type ChannelsStore } from './channelsStore';
import { shippedProducts } from './productsChannel';
import { installChannelHost, type ChannelHost } from './testing/channelHost';
import { installMakerService, json, type MakerService } from './testing/makerService';

const newsPath = '/latestnews/news.json';
const productsPath = '/ourproducts/products.json';
const now = Date.UTC(2026, 4, 1, 12, 0, 0);
const nowText = new Date(now).toISOString();
const minutesAgo = (count: number) => new Date(now - count * 60_000).toISOString();

function newsManifest(version: number, titles: string[] = ['خبر']) {
  return {
    version,
    updated_at: '2026-05-01',
    items: titles.map((title, index) => ({ id: `n${index}`, title, tag: 'offer' })),
  };
}

function normalisedNews(version: number, titles: string[] = ['خبر']) {
  return {
    version,
    updated_at: '2026-05-01',
    items: titles.map((title, index) => ({
      id: `n${index}`,
      date: '',
      tag: 'offer',
      title,
      body: '',
    })),
  };
}

const liveProducts = {
  version: 2,
  updatedAt: '2026-04-20',
  products: [{ id: 'souq', nameAr: 'دفتر السوق', nameEn: 'Souq Ledger', desc: 'حسابات' }],
};
const cachedProducts = {
  version: 1,
  products: [{ id: 'old', nameAr: 'قديم', nameEn: 'Old', desc: '' }],
};

let host: ChannelHost;
let service: MakerService;
let store: ChannelsStore;

/** Lets every background step that waits only on promises run to its end. */
function settle(): Promise<void> {
  return new Promise((resolve) => setImmediate(resolve));
}

beforeEach(() => {
  vi.useFakeTimers({ now, toFake: ['Date'] });
  service = installMakerService();
  store = createChannelsStore();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  removeFakeShell();
});

describe('starting the channels', () => {
  it('with no cache and no network shows the built-in list and no news', async () => {
    host = installChannelHost();
    await store.getState().initChannels();
    await settle();
    const state = store.getState();
    expect(state.newsItems).toEqual([]);
    expect(state.newsUnread).toBe(false);
    expect(state.productsSource).toEqual({ kind: 'shipped', products: shippedProducts });
    expect(service.asked(newsPath)).toBe(1);
    expect(service.asked(productsPath)).toBe(1);
    expect(host.files.size).toBe(0);
  });

  it('runs once per run', async () => {
    host = installChannelHost();
    await store.getState().initChannels();
    await store.getState().initChannels();
    await settle();
    expect(service.asked(newsPath)).toBe(1);
    expect(host.shell.calls.filter((call) => call.name === 'get_is_portable')).toHaveLength(1);
  });

  it('reads the portable flag from the host', async () => {
    host = installChannelHost();
    host.shell.handle('get_is_portable', () => true);
    await store.getState().initChannels();
    expect(store.getState().isPortable).toBe(true);
  });

  it.each([
    ['359 minutes old', minutesAgo(359), 0, 'cache'],
    ['in the future', minutesAgo(-120), 0, 'cache'],
    ['361 minutes old', minutesAgo(361), 1, 'live'],
  ])(
    'with a cache %s shows it and fetches only when it is stale',
    async (_, fetchedAt, asks, kind) => {
      host = installChannelHost({
        news: { fetchedAt, seenVersion: 4, manifest: newsManifest(5) },
        products: { fetchedAt, manifest: cachedProducts },
      });
      service.answer(newsPath, json(newsManifest(6)));
      service.answer(productsPath, json(liveProducts));
      await store.getState().initChannels();
      // The cache is shown before any fetch has answered.
      expect(store.getState().newsItems).toEqual(normalisedNews(5).items);
      expect(store.getState().newsUnread).toBe(true);
      expect(store.getState().productsSource).toEqual({
        kind: 'cache',
        products: cachedProducts.products,
        fetchedAt,
        updatedAt: undefined,
      });
      await settle();
      expect(service.asked(newsPath)).toBe(asks);
      expect(service.asked(productsPath)).toBe(asks);
      expect(store.getState().productsSource?.kind).toBe(kind);
      // Opening the dialog on a fresh list fetches nothing either.
      store.getState().openProducts();
      await settle();
      expect(service.asked(productsPath)).toBe(asks);
    },
  );

  it('stores a live product list as the compact cache record', async () => {
    host = installChannelHost();
    service.answer(productsPath, json(liveProducts));
    await store.getState().initChannels();
    await settle();
    expect(store.getState().productsSource).toEqual({
      kind: 'live',
      products: liveProducts.products,
      fetchedAt: nowText,
      updatedAt: '2026-04-20',
    });
    expect(host.files.get('products')).toBe(
      `{"fetchedAt":"${nowText}","manifest":{"version":2,"products":[{"id":"souq",` +
        `"nameAr":"دفتر السوق","nameEn":"Souq Ledger","desc":"حسابات"}],"updatedAt":"2026-04-20"}}`,
    );
  });

  it('keeps the cached list when the fetched one is unusable', async () => {
    host = installChannelHost({
      products: { fetchedAt: minutesAgo(400), manifest: cachedProducts },
    });
    service.answer(productsPath, json({ products: [{ nameAr: 'بلا اسم إنكليزي' }] }));
    await store.getState().initChannels();
    await settle();
    expect(store.getState().productsSource?.kind).toBe('cache');
    expect(host.stored('products')).toEqual({
      fetchedAt: minutesAgo(400),
      manifest: cachedProducts,
    });
  });

  it('counts a damaged cache as none', async () => {
    host = installChannelHost({
      news: { fetchedAt: nowText, seenVersion: 1, manifest: { version: 'x', items: [] } },
      products: { fetchedAt: 12, manifest: cachedProducts },
    });
    await store.getState().initChannels();
    await settle();
    expect(store.getState().newsItems).toEqual([]);
    expect(store.getState().productsSource?.kind).toBe('shipped');
    expect(service.asked(newsPath)).toBe(1);
  });
});

describe('fetching the news', () => {
  it('stores the compact cache record and shows the items', async () => {
    host = installChannelHost();
    service.answer(newsPath, json(newsManifest(3, ['أول', 'ثانٍ'])));
    await expect(store.getState().fetchNews()).resolves.toBe(true);
    expect(host.files.get('news')).toBe(
      `{"fetchedAt":"${nowText}","seenVersion":0,"manifest":{"version":3,"updated_at":"2026-05-01",` +
        `"items":[{"id":"n0","date":"","tag":"offer","title":"أول","body":""},` +
        `{"id":"n1","date":"","tag":"offer","title":"ثانٍ","body":""}]}}`,
    );
    expect(store.getState()).toMatchObject({
      newsItems: normalisedNews(3, ['أول', 'ثانٍ']).items,
      newsUpdatedAt: '2026-05-01',
      newsUnread: true,
    });
  });

  it.each([
    ['an unusable manifest', json({ items: [] })],
    ['a server error', { status: 500, body: '{}' }],
    ['no network', 'network-failure' as const],
  ])('reports a forced refresh with %s as failed and keeps what is shown', async (_, answer) => {
    host = installChannelHost({
      news: { fetchedAt: nowText, seenVersion: 2, manifest: newsManifest(2) },
    });
    await store.getState().initChannels();
    service.answer(newsPath, answer);
    await expect(store.getState().fetchNews(true)).resolves.toBe(false);
    expect(store.getState().newsItems).toEqual(normalisedNews(2).items);
    expect(host.stored('news')).toEqual({
      fetchedAt: nowText,
      seenVersion: 2,
      manifest: newsManifest(2),
    });
  });

  it('fetches a fresh cache only when forced', async () => {
    host = installChannelHost({
      news: { fetchedAt: minutesAgo(10), seenVersion: 0, manifest: newsManifest(1) },
    });
    service.answer(newsPath, json(newsManifest(2)));
    await expect(store.getState().fetchNews(false)).resolves.toBe(false);
    expect(service.asked(newsPath)).toBe(0);
    await expect(store.getState().fetchNews(true)).resolves.toBe(true);
    expect(store.getState().newsItems).toEqual(normalisedNews(2).items);
  });
});

describe('the unread marker', () => {
  it('stays off after opening version 5 and a fetch of 5, and turns on with version 6', async () => {
    host = installChannelHost({
      news: { fetchedAt: nowText, seenVersion: 0, manifest: newsManifest(5) },
    });
    await store.getState().initChannels();
    expect(store.getState().newsUnread).toBe(true);
    store.getState().openNews();
    await settle();
    expect(store.getState().newsUnread).toBe(false);
    expect(host.stored('news')).toMatchObject({ seenVersion: 5 });

    service.answer(newsPath, json(newsManifest(5, ['معدّل'])));
    await expect(store.getState().fetchNews(true)).resolves.toBe(true);
    expect(store.getState().newsUnread).toBe(false);

    service.answer(newsPath, json(newsManifest(6)));
    await expect(store.getState().fetchNews(true)).resolves.toBe(true);
    expect(store.getState().newsUnread).toBe(true);
    expect(host.stored('news')).toMatchObject({ seenVersion: 5, manifest: { version: 6 } });
  });

  it.each([
    [3, true],
    [0, false],
  ])(
    'opening before any fetch stores nothing; a first fetch of version %d sets it: %s',
    async (version, unread) => {
      host = installChannelHost();
      store.getState().openNews();
      await settle();
      expect(host.files.has('news')).toBe(false);
      expect(store.getState()).toMatchObject({ newsOpen: true, newsUnread: false });

      service.answer(newsPath, json(newsManifest(version)));
      await expect(store.getState().fetchNews(true)).resolves.toBe(true);
      expect(store.getState().newsUnread).toBe(unread);
      expect(host.stored('news')).toMatchObject({ seenVersion: 0 });
    },
  );
});

describe('opening the news while a fetch is under way', () => {
  /** A cache of version 5 (never opened) and a fetch of version 6 waiting for its answer. */
  async function fetchVersion6OverStaleVersion5(): Promise<{ fetching: Promise<boolean> }> {
    host = installChannelHost({
      news: { fetchedAt: minutesAgo(400), seenVersion: 0, manifest: newsManifest(5) },
    });
    service.answer(newsPath, json(newsManifest(6)));
    service.hold(newsPath);
    const fetching = store.getState().fetchNews(false);
    await settle();
    // Wrapped, so that awaiting this helper does not wait for the fetch itself.
    return { fetching };
  }

  it('keeps the seen version when the dialog opens before the fetch answers', async () => {
    const { fetching } = await fetchVersion6OverStaleVersion5();
    store.getState().openNews();
    await settle();
    expect(host.stored('news')).toMatchObject({ seenVersion: 5, manifest: { version: 5 } });

    service.release(newsPath);
    await expect(fetching).resolves.toBe(true);
    expect(host.stored('news')).toMatchObject({ seenVersion: 5, manifest: { version: 6 } });
    expect(store.getState().newsUnread).toBe(true);
  });

  it('lets neither write undo the other when both read the cache at the same time', async () => {
    const { fetching } = await fetchVersion6OverStaleVersion5();
    // The fetch has its manifest and is reading the cache again when the dialog opens.
    host.holdLoads = true;
    service.release(newsPath);
    await settle();
    expect(host.heldLoads()).toBe(1);
    // Without a queue the dialog's read would go out now and see the old seen version too.
    store.getState().openNews();
    await settle();
    host.holdLoads = false;
    host.releaseLoads();
    await expect(fetching).resolves.toBe(true);
    await settle();
    expect(host.stored('news')).toMatchObject({ seenVersion: 6, manifest: { version: 6 } });
    expect(store.getState().newsUnread).toBe(false);
  });
});

describe('the products dialog', () => {
  it.each([
    ['the built-in list', undefined, 1],
    ['a stale cache', minutesAgo(361), 1],
    ['a fresh cache', minutesAgo(1), 0],
  ])('opened on %s fetches only when the list is not a fresh cache', async (_, fetchedAt, asks) => {
    host = installChannelHost(
      fetchedAt === undefined ? {} : { products: { fetchedAt, manifest: cachedProducts } },
    );
    service.answer(productsPath, 'network-failure');
    await store.getState().initChannels();
    await settle();
    const before = service.asked(productsPath);
    store.getState().openProducts();
    await settle();
    expect(store.getState().productsOpen).toBe(true);
    expect(service.asked(productsPath) - before).toBe(asks);
    store.getState().closeProducts();
    expect(store.getState().productsOpen).toBe(false);
  });

  it('shows the live list once a fetch started by opening succeeds', async () => {
    host = installChannelHost();
    await store.getState().initChannels();
    await settle();
    service.answer(productsPath, json(liveProducts));
    store.getState().openProducts();
    await settle();
    expect(store.getState().productsSource?.kind).toBe('live');
  });
});
