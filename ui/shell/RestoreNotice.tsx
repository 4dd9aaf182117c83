import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { holdsNothingOfItsOwn } from '../core/backupFile';
import { readBackupsBesideNewDatabase } from '../core/fileCommands';
import { householdStore } from '../core/householdStore';
import { useHouseholdStore } from './hooks';
import './RestoreNotice.css';

/**
 * Under the header while the household holds nothing of its own although automatic backups from
 * before lie in the Backups folder (its database was lost or emptied): points to the restore.
 */
export function RestoreNotice() {
  const empty = useHouseholdStore(holdsNothingOfItsOwn);
  const [folder, setFolder] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    let live = true;
    readBackupsBesideNewDatabase().then(
      (found) => {
        if (live) setFolder(found);
      },
      () => undefined,
    );
    return () => {
      live = false;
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
