import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { removeFakeShell } from '../core/testing/fakeShell';
import {
  cutId,
  cutLines,
  cutText,
  maxChannelAnswerBytes,
  maxChannelCacheBytes,
  maxChannelLinkLength,
  maxIconLength,
  maxNewsItems,
  textLimits,
} from './channelBounds';
import { parseNewsManifest, writeNewsCache } from './newsChannel';
import { maxProducts, parseProductsManifest, writeProductsCache } from './productsChannel';
import { installChannelHost } from './testing/channelHost';

afterEach(() => removeFakeShell());

describe('cutting a text to a length', () => {
  it.each([
    ['a text within the length', 'abcde', 5, 'abcde'],
    ['the empty text', '', 5, ''],
    ['a text one too long', 'abcdef', 5, 'abcd…'],
    ['blanks before the cut', 'ab   cdefgh', 6, 'ab…'],
    ['a line break before the cut', 'ab\n\ncdefgh', 5, 'ab…'],
    // "😀" is two code units; keeping only its first would leave a lone surrogate.
    ['a pair at the cut', 'abc😀def', 5, 'abc…'],
    ['a pair just before the cut', 'ab😀cdef', 5, 'ab😀…'],
    ['Arabic letters', 'أخبار الشركة', 6, 'أخبار…'],
  ])('%s', (_, text, max, expected) => {
    const cut = cutText(text, max);
    expect(cut).toBe(expected);
    expect(cut.length).toBeLessThanOrEqual(max);
  });

  it.each([
    ['an id within the length', 'release-7', 9, 'release-7'],
    ['an id too long', 'release-77', 9, 'release-7'],
    ['a pair at the cut', 'abcd😀', 5, 'abcd'],
  ])('%s', (_, text, max, expected) => {
    expect(cutId(text, max)).toBe(expected);
  });
});

describe('cutting a text to a number of lines', () => {
  it.each([
    ['fewer lines', 'a\nb', 3, 'a\nb'],
    ['as many lines', 'a\nb\nc', 3, 'a\nb\nc'],
    ['a line break ending the last line kept', 'a\nb\nc\n', 3, 'a\nb\nc'],
    ['blank lines after the lines kept', 'a\nb\nc\n \n\t\n', 3, 'a\nb\nc'],
    ['one line more', 'a\nb\nc\nd', 3, 'a\nb\nc…'],
    ['blanks ending the last line kept', 'a\nb  \n\n\n\nc', 2, 'a\nb…'],
    ['only line breaks', '\n'.repeat(10_000), 3, '\n\n'],
  ])('%s', (_, text, max, expected) => {
    expect(cutLines(text, max)).toBe(expected);
  });
});

describe('what the bounds leave to be cached', () => {
  it('is the limit the host holds', () => {
    const header = readFileSync(resolve(__dirname, '../../src/cache/cache.h'), 'utf8');
    const limit = /max_channel_cache_bytes = ([\d']+);/.exec(header)?.[1].replaceAll("'", '');
    expect(Number(limit)).toBe(maxChannelCacheBytes);
    expect(maxChannelAnswerBytes).toBeLessThan(maxChannelCacheBytes);
  });

  // A control character is one code unit and becomes six bytes ("\u0001") in the cached JSON:
  // the most any kept text can grow.
  const worst = (length: number) => '\u0001'.repeat(length);
  const worstLink = (length: number) => {
    const head = 'https://www.trevanholm.com/';
    return head + worst(length - head.length);
  };
  const bytesOf = (text: string | undefined) => new TextEncoder().encode(text).byteLength;

  it('fits the largest news record the rules can make', async () => {
    const item = {
      id: worst(textLimits.id + 1),
      date: worst(textLimits.date + 1),
      tag: 'product',
      title: 'x' + worst(textLimits.title),
      body: worst(textLimits.body + 1),
      link: worstLink(maxChannelLinkLength),
    };
    const manifest = parseNewsManifest({
      version: Number.MAX_VALUE,
      updated_at: worst(textLimits.date + 1),
      items: Array.from({ length: maxNewsItems + 1 }, () => item),
    });
    expect(manifest?.items).toHaveLength(maxNewsItems);
    expect(manifest?.items[0].link).toBe(item.link);
    const host = installChannelHost();
    await writeNewsCache({
      fetchedAt: new Date().toISOString(),
      seenVersion: -Number.MAX_VALUE,
      manifest: manifest!,
    });
    expect(bytesOf(host.files.get('news'))).toBeLessThanOrEqual(maxChannelCacheBytes);
  });

  it('fits the largest product record the rules can make', async () => {
    const entry = {
      id: worst(textLimits.id + 1),
      nameAr: 'x' + worst(textLimits.title),
      nameEn: 'x' + worst(textLimits.title),
      desc: worst(textLimits.body + 1),
      icon: 'x' + worst(maxIconLength - 1),
      image: worstLink(maxChannelLinkLength),
      url: worstLink(maxChannelLinkLength),
      badge: 'featured',
    };
    const manifest = parseProductsManifest({
      version: Number.MAX_VALUE,
      updatedAt: worst(textLimits.date + 1),
      products: Array.from({ length: maxProducts + 1 }, () => entry),
    });
    expect(manifest?.products).toHaveLength(maxProducts);
    expect(manifest?.products[0].icon).toBe(entry.icon);
    expect(manifest?.products[0].image).toBe(entry.image);
    const host = installChannelHost();
    await writeProductsCache(new Date().toISOString(), manifest!);
    expect(bytesOf(host.files.get('products'))).toBeLessThanOrEqual(maxChannelCacheBytes);
  });
});
