import { describe, expect, it } from 'vitest';
import { maxBodyLines, maxChannelLinkLength, maxNewsItems, textLimits } from './channelBounds';
import { hasUnreadNews, parseNewsManifest, versionNumber, type NewsCache } from './newsChannel';

const allowed = 'https://www.trevanholm.com/latestnews/offer-1';
// The link is checked on its parsed form but kept as the manifest wrote it.
const asWritten = 'HTTPS://WWW.Trevanholm.com/latestnews/%D8%B9%D8%B1%D8%B6?ref=News#top';

describe('news manifest', () => {
  it.each([
    ['not an object', 'news'],
    ['an array', [{ version: 1, items: [] }]],
    ['no version', { items: [{ title: 'خبر' }] }],
    ['a version that is an object', { version: { n: 1 }, items: [] }],
    ['a version text that is no number', { version: 'v3', items: [] }],
    ['a version that is not finite', { version: '1e400', items: [] }],
    ['items that are not an array', { version: 2, items: { title: 'خبر' } }],
    ['no items', { version: 2 }],
  ])('is unusable with %s', (_, value) => {
    expect(parseNewsManifest(value)).toBeNull();
  });

  it.each([
    [3, 3],
    [' 7 ', 7],
    ['', 0],
    [true, 1],
    [false, 0],
    [null, 0],
    [2.5, 2.5],
  ])('reads the version %j as %d', (version, expected) => {
    expect(parseNewsManifest({ version, items: [] })?.version).toBe(expected);
    expect(versionNumber(version)).toBe(expected);
  });

  it('keeps version 3 with no items, and an absent date as the empty text', () => {
    expect(parseNewsManifest({ version: 3, items: [] })).toEqual({
      version: 3,
      updated_at: '',
      items: [],
    });
  });

  it('normalises the items in order, numbering those without an id among the items kept', () => {
    const manifest = parseNewsManifest({
      version: 5,
      updated_at: '2026-05-01',
      items: [
        { title: '  الأول  ', body: ' سطر\nوسطر ', tag: 'offer', date: '2026-04-30' },
        { title: '   ', id: 'blank' },
        'not an object',
        null,
        ['title'],
        { id: 'kept-id', title: 'الثاني', tag: 'Update' },
        { id: '', title: 'الثالث', tag: 'product', link: allowed },
        { title: 'الرابع', tag: 7, link: 'http://www.trevanholm.com/latestnews/' },
        { title: 'الخامس', link: 'https://elsewhere.example/offer' },
        { title: 'السادس', link: 'javascript:alert(1)' },
        { title: 'السابع', link: asWritten },
        { title: 42 },
      ],
    });
    expect(manifest).toEqual({
      version: 5,
      updated_at: '2026-05-01',
      items: [
        { id: 'item-0', date: '2026-04-30', tag: 'offer', title: 'الأول', body: ' سطر\nوسطر ' },
        { id: 'kept-id', date: '', tag: 'news', title: 'الثاني', body: '' },
        { id: 'item-2', date: '', tag: 'product', title: 'الثالث', body: '', link: allowed },
        { id: 'item-3', date: '', tag: 'news', title: 'الرابع', body: '' },
        { id: 'item-4', date: '', tag: 'news', title: 'الخامس', body: '' },
        { id: 'item-5', date: '', tag: 'news', title: 'السادس', body: '' },
        { id: 'item-6', date: '', tag: 'news', title: 'السابع', body: '', link: asWritten },
      ],
    });
  });
});

describe('the bounds of a news manifest', () => {
  const allowedOfLength = (length: number) =>
    allowed + '/' + 'a'.repeat(length - allowed.length - 1);

  it('keeps the first usable items in the order of the manifest, skipped elements not counted', () => {
    const items = [
      null,
      { title: ' ' },
      ...Array.from({ length: 1000 }, (_, i) => ({ title: `خبر ${i}` })),
    ];
    const manifest = parseNewsManifest({ version: 1, items });
    expect(manifest?.items.map((item) => item.title)).toEqual(
      Array.from({ length: maxNewsItems }, (_, i) => `خبر ${i}`),
    );
    expect(manifest?.items.at(-1)?.id).toBe(`item-${maxNewsItems - 1}`);
  });

  it('cuts long texts, after trimming the title, and keeps short ones as they are', () => {
    const word = 'ك'.repeat(400);
    const manifest = parseNewsManifest({
      version: 1,
      updated_at: '2026-05-01'.repeat(20),
      items: [
        {
          id: 'x'.repeat(1000),
          date: '2026-04-28'.repeat(100),
          title: `   ${word} ${word}   `,
          body: `${word}\n`.repeat(10),
        },
        { id: 'short', date: '2026-04-28', title: '  عنوان  ', body: ' نص \n' },
        { title: 'سطور', body: Array.from({ length: 100 }, (_, i) => `سطر ${i}`).join('\n') },
      ],
    });
    const [long, short, lines] = manifest!.items;
    expect(manifest!.updated_at).toBe('2026-05-01'.repeat(20).slice(0, textLimits.date - 1) + '…');
    expect(long.id).toBe('x'.repeat(textLimits.id));
    expect(long.date).toBe('2026-04-28'.repeat(100).slice(0, textLimits.date - 1) + '…');
    expect(long.title).toBe(word.slice(0, textLimits.title - 1) + '…');
    expect(long.body).toHaveLength(textLimits.body);
    expect(long.body.startsWith(`${word}\n${word}\n${word}\n`)).toBe(true);
    expect(long.body.endsWith('…')).toBe(true);
    expect(lines.body).toBe(
      Array.from({ length: maxBodyLines }, (_, i) => `سطر ${i}`).join('\n') + '…',
    );
    expect(short).toEqual({
      id: 'short',
      date: '2026-04-28',
      tag: 'news',
      title: 'عنوان',
      body: ' نص \n',
    });
  });

  it.each([
    ['at the longest length', maxChannelLinkLength, true],
    ['one longer', maxChannelLinkLength + 1, false],
  ])('keeps an allowed link %s: %s', (_, length, kept) => {
    const link = allowedOfLength(length);
    expect(link).toHaveLength(length);
    const [item] = parseNewsManifest({ version: 1, items: [{ title: 'خبر', link }] })!.items;
    expect(item.link).toBe(kept ? link : undefined);
  });
});

describe('the unread marker', () => {
  const cache = (version: number, seenVersion: number): NewsCache => ({
    fetchedAt: '2026-05-01T10:00:00.000Z',
    seenVersion,
    manifest: { version, updated_at: '', items: [] },
  });

  it.each([
    ['no cache', null, false],
    ['a version above the seen one', cache(6, 5), true],
    ['the seen version', cache(5, 5), false],
    ['a version below the seen one', cache(4, 5), false],
    ['a version above 0 never seen', cache(1, 0), true],
    ['version 0 never seen', cache(0, 0), false],
  ])('with %s is %s', (_, value, expected) => {
    expect(hasUnreadNews(value)).toBe(expected);
  });
});
