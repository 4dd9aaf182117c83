// The phone edition's link opener. Loaded only on first use there, so the desktop never loads it.
import { invokeCommand } from './shellBridge';

/** Hands an address to the phone's link opener. */
export async function openUrl(url: string): Promise<void> {
  await invokeCommand('shell:opener|open_url', { url });
}
