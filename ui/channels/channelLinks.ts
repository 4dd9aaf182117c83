// Which outside addresses a manifest may offer: https pages on the maker's own hosts only. The
// manifests come over the network, so a link or a picture elsewhere (or over plain http) is
// dropped while parsing and never reaches a dialog. And the one way the channel dialogs open one.
import { openExternalLink } from '../core/links';
import { productInfo } from '../core/productInfo';
import { maxChannelLinkLength } from './channelBounds';

/**
 * Opens an address from a manifest or the product record; the channel dialogs show no failure.
 */
export function openChannelLink(address: string): void {
  openExternalLink(address).catch(() => undefined);
}

function hostOf(address: string): string | null {
  try {
    return new URL(address).hostname.toLowerCase();
  } catch {
    return null;
  }
}

/** The host names of every channel address, the maker's website and its chat link. */
export const allowedChannelHosts: ReadonlySet<string> = new Set(
  [
    ...Object.values(productInfo.channels),
    productInfo.company.website,
    productInfo.company.whatsapp,
  ]
    .map(hostOf)
    .filter((host): host is string => host !== null),
);

/**
 * True only for an https address, as written, on one of `allowedChannelHosts`, of at most
 * `maxChannelLinkLength` code units.
 */
export function isAllowedChannelLink(value: unknown): value is string {
  if (typeof value !== 'string' || value.length > maxChannelLinkLength) return false;
  if (!/^https?:\/\//i.test(value)) return false;
  let address: URL;
  try {
    address = new URL(value);
  } catch {
    return false;
  }
  return address.protocol === 'https:' && allowedChannelHosts.has(address.hostname.toLowerCase());
}
