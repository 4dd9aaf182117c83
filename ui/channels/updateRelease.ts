// Versions, sizes, the download's progress and the phone edition's release manifest: the pure
// rules of the update channel, shared by the store and the update dialog.
import { productInfo } from '../core/productInfo';
import { wholePercent } from '../core/percent';

/** Dotted groups of digits, optionally "-" or "+" and letters, digits, dots or hyphens. */
export const versionPattern = /^\d+(\.\d+)*([-+][0-9A-Za-z.-]+)?$/;

function coreParts(version: string): number[] {
  return version
    .split(/[-+]/, 1)[0]
    .split('.')
    .map((part) => {
      const number = Number(part);
      return Number.isFinite(number) ? number : 0;
    });
}

/** True when `candidate` is a later version than `current`; false unless both are versions. */
export function isNewerVersion(candidate: unknown, current: unknown): boolean {
  if (typeof candidate !== 'string' || typeof current !== 'string') return false;
  if (!versionPattern.test(candidate) || !versionPattern.test(current)) return false;
  const a = coreParts(candidate);
  const b = coreParts(current);
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}

/** "1.5 م.ب", "2 ك.ب" or "1023 بايت". */
export function formatByteSize(bytes: number): string {
  if (bytes >= 1_048_576) return `${(bytes / 1_048_576).toFixed(1)} م.ب`;
  if (bytes >= 1024) return `${Math.round(bytes / 1024)} ك.ب`;
  return `${bytes} بايت`;
}

export interface DownloadProgress {
  downloaded: number;
  /** null while the total is unknown. */
  total: number | null;
}

/** The share downloaded, 0 to 100; null while the total is unknown or 0. */
export function progressPercent({ downloaded, total }: DownloadProgress): number | null {
  if (total === null || total === 0) return null;
  return Math.min(100, wholePercent(downloaded, total));
}

/** The package address of a phone release: the releases folder, slug, "-v", version, suffix. */
export function androidApkUrl(version: string): string {
  return `${productInfo.channels.androidReleases}${productInfo.androidArtifactSlug}-v${version}-multidevice.apk`;
}
