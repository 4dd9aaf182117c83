// The maker's news feed: the manifest as the service sends it, the rules that turn it into what
// the news dialog shows, and the cached copy with the version the user last opened.
import { productInfo } from '../core/productInfo';
import { cutId, cutLines, cutText, maxBodyLines, maxNewsItems, textLimits } from './channelBounds';
import { queueChannelJob, readChannelCache, writeChannelCache } from './channelCache';
import { channelFetchTimeoutMs, fetchChannelJson } from './channelFetch';
import { isAllowedChannelLink } from './channelLinks';

export const newsTags = ['update', 'offer', 'product', 'news'] as const;
export type NewsTag = (typeof newsTags)[number];

export interface NewsItem {
  id: string;
  date: string;
  tag: NewsTag;
  title: string;
  body: string;
  link?: string;
}

export interface NewsManifest {
  version: number;
  updated_at: string;
  items: NewsItem[];
}

export interface NewsCache {
  fetchedAt?: string;
  seenVersion: number;
  manifest: NewsManifest;
}

/** A JSON object: not null, not an array. */
export function isJsonObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * A version as a number: a number as it is, a text holding a number (the empty text and blanks
 * are 0), true 1, false and null 0; anything else, or a result that is not finite, gives null.
 */
export function versionNumber(value: unknown): number | null {
  let number: number;
  if (typeof value === 'number') number = value;
  else if (typeof value === 'string' || typeof value === 'boolean') number = Number(value);
  else if (value === null) number = 0;
  else return null;
  return Number.isFinite(number) ? number : null;
}

function newsTag(value: unknown): NewsTag {
  return newsTags.find((tag) => tag === value) ?? 'news';
}

/**
 * The usable news manifest in `value`, or null when it has no version or no list of items. Keeps
 * the first `maxNewsItems` usable items in their order, their texts cut to `textLimits`.
 */
export function parseNewsManifest(value: unknown): NewsManifest | null {
  if (!isJsonObject(value)) return null;
  const version = versionNumber(value.version);
  if (version === null || !Array.isArray(value.items)) return null;
  const items: NewsItem[] = [];
  for (const element of value.items as unknown[]) {
    if (items.length === maxNewsItems) break;
    if (!isJsonObject(element)) continue;
    const { id, date, tag, title, body, link } = element;
    if (typeof title !== 'string' || title.trim() === '') continue;
    const item: NewsItem = {
      // Counted among the items kept, not the elements read.
      id: typeof id === 'string' && id !== '' ? cutId(id) : `item-${items.length}`,
      date: typeof date === 'string' ? cutText(date, textLimits.date) : '',
      tag: newsTag(tag),
      title: cutText(title.trim(), textLimits.title),
      body: typeof body === 'string' ? cutText(cutLines(body, maxBodyLines), textLimits.body) : '',
    };
    if (isAllowedChannelLink(link)) item.link = link;
    items.push(item);
  }
  return {
    version,
    updated_at:
      typeof value.updated_at === 'string' ? cutText(value.updated_at, textLimits.date) : '',
    items,
  };
}

/** The cached news, or null when there is none or its manifest is not usable. */
export async function readNewsCache(): Promise<NewsCache | null> {
  const value = await readChannelCache('news');
  if (!isJsonObject(value)) return null;
  const manifest = parseNewsManifest(value.manifest);
  if (manifest === null) return null;
  const cache: NewsCache = { seenVersion: versionNumber(value.seenVersion) ?? 0, manifest };
  if (typeof value.fetchedAt === 'string') cache.fetchedAt = value.fetchedAt;
  return cache;
}

function newsCacheRecord(cache: NewsCache): unknown {
  return { fetchedAt: cache.fetchedAt, seenVersion: cache.seenVersion, manifest: cache.manifest };
}

export function writeNewsCache(cache: NewsCache): Promise<void> {
  return queueChannelJob('news', () => writeChannelCache('news', newsCacheRecord(cache)));
}

/**
 * Reads the news cache, lets `change` make the next one from it (null: leave it as it is) and
 * writes that, as one job of the news channel; answers what was written, else null.
 */
export function changeNewsCache(
  change: (current: NewsCache | null) => NewsCache | null,
): Promise<NewsCache | null> {
  return queueChannelJob('news', async () => {
    const next = change(await readNewsCache());
    if (next !== null) await writeChannelCache('news', newsCacheRecord(next));
    return next;
  });
}

/** True when the cached manifest is newer than the version the user last opened. */
export function hasUnreadNews(cache: NewsCache | null | undefined): boolean {
  return cache !== null && cache !== undefined && cache.manifest.version > cache.seenVersion;
}

export async function fetchNewsManifest(): Promise<NewsManifest | null> {
  return parseNewsManifest(
    await fetchChannelJson(productInfo.channels.news, channelFetchTimeoutMs),
  );
}
