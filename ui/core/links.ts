// The one way the interface opens anything outside itself: web pages, mail and telephone links,
// and the help pages (installed beside the program, or the maker's online copy).
import { onlineHelpBase } from './productInfo';
import { invokeCommand, isAndroid, isDesktopShell, pageGlobal } from './shellBridge';

export const linkRefusedMessage = 'نوع الرابط غير مسموح.';

// Only these schemes may leave the program; a script, file or relative address never does.
const allowedLink = /^(?:https?|mailto|tel):/i;

/** Opens an outside address, or fails with the refusal text before anything is opened. */
export async function openExternalLink(url: string): Promise<void> {
  if (typeof url !== 'string' || !allowedLink.test(url)) throw new Error(linkRefusedMessage);
  if (isAndroid()) {
    const { openUrl } = await import('./phoneLinkOpener');
    await openUrl(url);
    return;
  }
  if (isDesktopShell()) {
    await invokeCommand('open_external', { url });
    return;
  }
  const open = pageGlobal('open');
  if (typeof open !== 'function') throw new Error('No browser window can open the link');
  open.call(globalThis, url, '_blank', 'noopener,noreferrer');
}

/** Help page names by navigation item id, plus the four keys that are not items. */
export const helpPageCodes: Readonly<Record<string, string>> = Object.freeze(
  Object.assign(Object.create(null) as Record<string, string>, {
    login: '00',
    navigation: '01',
    dashboard: '02',
    transactions: '03',
    reports: '04',
    wallets: '05',
    'budget-overall': '06',
    'budget-allocator': '07',
    'budget-ration': '08',
    'obligations-recurring': '09',
    'obligations-annual': '10',
    'debts-payable': '11',
    'debts-receivable': '12',
    exchange: '13',
    family: '14',
    associations: '15',
    reminders: '16',
    settings: '17',
    about: '18',
    quickAdd: '03',
  }),
);

/** The help page of a key; the whole guide ("index") for any key without its own page. */
export function helpPageFor(key: string): string {
  return Object.hasOwn(helpPageCodes, key) ? helpPageCodes[key] : 'index';
}

/**
 * Opens a help page: the installed one inside the desktop shell, else (or when the host cannot)
 * the online copy. The host's reason is not shown; only a failure of the online copy is passed on.
 */
export async function openHelpPage(page: string = 'index'): Promise<void> {
  if (isDesktopShell() && !isAndroid()) {
    try {
      await invokeCommand('open_help', { page });
      return;
    } catch {
      // Not installed or not openable: the online copy serves instead.
    }
  }
  await openExternalLink(`${onlineHelpBase}${page}.html`);
}
