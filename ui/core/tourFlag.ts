// Whether this device has shown the guided tour. The flag belongs to the device, not to the
// household data, so a backup restored elsewhere shows the tour there again.
import { pageGlobal } from './shellBridge';

const tourSeenKey = 'qelvo_tour_seen';

function deviceStorage(): Pick<Storage, 'getItem' | 'setItem'> | null {
  const storage = pageGlobal('localStorage') as Storage | null | undefined;
  return storage ?? null;
}

/** True when this device has recorded the tour as seen; a storage failure counts as not seen. */
export function isTourSeen(): boolean {
  try {
    return deviceStorage()?.getItem(tourSeenKey) === '1';
  } catch {
    return false;
  }
}

/** Records the tour as seen on this device; a storage failure is ignored. */
export function markTourSeen(): void {
  try {
    deviceStorage()?.setItem(tourSeenKey, '1');
  } catch {
    // The tour then shows again at the next start; nothing else depends on the flag.
  }
}
