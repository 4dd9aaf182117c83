import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { defaultSnapshot } from '../core/defaults';
import { readBackupsBesideNewDatabase } from '../core/fileCommands';
import { householdStore, type PublishedSnapshot } from '../core/householdStore';
import { arrayCollections } from '../core/model';
import { useHouseholdStore } from './hooks';
import './RestoreNotice.css';

// The household's own records: every collection but those a new household starts with.
const recordLists = arrayCollections.filter(
  (key) => key !== 'wallets' && key !== 'exchangeRates' && key !== 'categories',
);

/** JSON text with every object's keys sorted: the same records, whatever order they were written in. */
function canonical(value: unknown): string {
  return JSON.stringify(value, (_, member: unknown) =>
    member !== null && typeof member === 'object' && !Array.isArray(member)
      ? Object.fromEntries(Object.entries(member).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : member,
  );
}

const newWallets = canonical(defaultSnapshot().wallets);

/**
 * Nothing of the household's own yet: no records, and the wallets a new household starts with
 * (the profile from first-run setup, the rates and the categories do not count).
 */
function holdsNothingYet(state: PublishedSnapshot): boolean {
  return (
    recordLists.every((key) => state[key].length === 0) && canonical(state.wallets) === newWallets
  );
}

// What the host told the mounted notice: the Backups folder, when this run began on a new, empty
// database beside automatic backups from before.
let backupsBesideNewDatabase: string | null = null;

/**
 * Whether the household still holds nothing of its own while automatic backups from before lie
 * in the Backups folder: its exit backup would push one of those out of the seven kept.
 */
export function isEmptyHouseholdBesideBackups(): boolean {
  return backupsBesideNewDatabase !== null && holdsNothingYet(householdStore.getState());
}

/**
 * Under the header while the household holds nothing of its own although automatic backups from
 * before lie in the Backups folder (its database was lost or emptied): points to the restore.
 */
export function RestoreNotice() {
  const empty = useHouseholdStore(holdsNothingYet);
  const [folder, setFolder] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    let live = true;
    readBackupsBesideNewDatabase().then(
      (found) => {
        backupsBesideNewDatabase = found;
        if (live) setFolder(found);
      },
      () => undefined,
    );
    return () => {
      live = false;
      backupsBesideNewDatabase = null;
    };
  }, []);

  if (folder === null || dismissed || !empty) return null;
  return (
    <div className="restore-notice">
      <p className="restore-notice__text" role="status">
        بدأ البرنامج بقاعدة بيانات جديدة فارغة، وفي مجلد النسخ الاحتياطية التلقائية نسخ من بياناتك
        السابقة: <bdi dir="ltr">{folder}</bdi>. لاستعادة إحداها افتح الإعدادات واختر «استعادة نسخة
        ملف JSON».
      </p>
      <button
        type="button"
        className="restore-notice__open"
        onClick={() => householdStore.getState().setIsSettingsOpen(true)}
      >
        فتح الإعدادات
      </button>
      <button
        type="button"
        className="restore-notice__close"
        aria-label="إخفاء إشعار الاستعادة"
        onClick={() => setDismissed(true)}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
