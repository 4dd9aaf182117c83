import { describe, expect, it } from 'vitest';
import { productInfo } from '../core/productInfo';
import { androidApkUrl, formatByteSize, isNewerVersion, progressPercent } from './updateRelease';

describe('isNewerVersion', () => {
  it.each([
    ['1.10', '1.9.9', true],
    ['1.2', '1.2.0', false],
    ['1.2.0', '1.2', false],
    ['1.3.0-beta', '1.2.9', true],
    ['1.2.0-beta', '1.2.0', false],
    ['1.2.0+7', '1.1.99', true],
    ['v1.3.0', '1.2.0', false],
    ['1.3.0', 'v1.2.0', false],
    ['1..3', '1.2', false],
    ['1.3-', '1.2', false],
    ['', '1.2.0', false],
    [130, '1.2.0', false],
    ['1.2.1', '1.2.0', true],
  ])('%s against %s is %s', (candidate, current, newer) => {
    expect(isNewerVersion(candidate, current)).toBe(newer);
  });
});

describe('formatByteSize', () => {
  it.each([
    [1_048_576, '1.0 م.ب'],
    [1_048_575, '1024 ك.ب'],
    [1536, '2 ك.ب'],
    [1024, '1 ك.ب'],
    [1023, '1023 بايت'],
    [0, '0 بايت'],
    [15_938_355, '15.2 م.ب'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatByteSize(bytes)).toBe(text);
  });
});

describe('progressPercent', () => {
  it.each([
    [{ downloaded: 0, total: 200 }, 0],
    [{ downloaded: 101, total: 200 }, 51],
    [{ downloaded: 57, total: 200 }, 29],
    [{ downloaded: 250, total: 200 }, 100],
    [{ downloaded: 100, total: null }, null],
    [{ downloaded: 100, total: 0 }, null],
  ])('%o is %s', (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });
});

it('builds the phone package address from the releases folder, the slug and the version', () => {
  expect(androidApkUrl('1.4.0')).toBe(
    `${productInfo.channels.androidReleases}qelvora-android-v1.4.0-multidevice.apk`,
  );
});
