// Settings fixed when the program is built. The same values reach the host through a generated
// header, so the page, the policy, the channels and the update endpoint always agree.
export interface BuildSettings {
  readonly productName: string;
  readonly productNameAr: string;
  readonly version: string;
  readonly identifier: string;
  readonly makerHost: string;
  readonly updatePath: string;
  readonly updatePublicKey: string;
  readonly linkOpener: string;
  /** The messaging service's share address; a statement's text follows it after "?text=". */
  readonly messagingShareAddress: string;
}

declare const __QELVO_BUILD__: BuildSettings;

export const buildSettings: BuildSettings = Object.freeze({ ...__QELVO_BUILD__ });

/** The maker's web host as an https origin, without a path. */
export const makerOrigin = `https://${buildSettings.makerHost}`;

/** The snapshot's collections and the older storage names of its parts, as the host has them. */
export interface SnapshotKeys {
  /** The collections, in the order in which every step handles them. */
  readonly collections: readonly string[];
  /** Each part's key and its storage name, in the order in which backups fold the names. */
  readonly legacyStorageKeys: readonly (readonly [string, string])[];
}

declare const __QELVO_SNAPSHOT_KEYS__: SnapshotKeys;

export const snapshotKeys: SnapshotKeys = __QELVO_SNAPSHOT_KEYS__;
