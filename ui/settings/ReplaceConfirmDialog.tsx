// The confirmation that stands before replacing the household's data at once: what will be
// replaced and what stays, then the typed word, with a backup file offered first.
import type { BackupData } from '../core/backupFile';
import { DialogFrame } from '../shell/DialogFrame';
import { TypedWordConfirm, viewConfirmationLayer } from '../shell/TypedWordConfirm';
import './ReplaceConfirmDialog.css';

export type ReplacementKind = 'demo' | 'restore' | 'reset';

export type PendingReplacement =
  | { kind: 'demo' }
  | { kind: 'reset' }
  | {
      kind: 'restore';
      /** The backup's data as the backup check accepted and normalised it. */
      data: BackupData;
      /** The chosen file's name. */
      label: string;
    };

/** The word the user types to confirm each replacement. */
export const confirmationWords: Readonly<Record<ReplacementKind, string>> = Object.freeze({
  demo: 'استبدال',
  restore: 'استعادة',
  reset: 'تصفير',
});

const titles: Readonly<Record<ReplacementKind, string>> = {
  demo: 'تحميل سيناريو الليرة السورية الجديدة',
  restore: 'تأكيد استعادة النسخة الاحتياطية',
  reset: 'تأكيد تصفير بيانات العمل',
};

const demoLines = [
  '17 عملية، 3 محافظ، 4 أفراد، ديون ومستحقات وجمعية وميزانيات.',
  'منذ 01/08/2026 حسب الأسعار المحددة: 1 دولار = 130 ل.س جديدة؛ 1 ليرة تركية = 2.8 ل.س جديدة.',
  'تتمحور تواريخ التجربة حول يوم التحميل، ولا تسبق 01/08/2026. لا يجري تحويل للسجلات القديمة؛ إنها تُستبدل ببيانات افتراضية جديدة.',
];

export const runWithBackupLabel = 'حفظ نسخة احتياطية ثم التنفيذ';
export const runWithoutBackupLabel = 'تنفيذ دون نسخة جديدة';
const runningLabel = 'جار الحفظ والتنفيذ...';
const cancelLabel = 'إلغاء والاحتفاظ ببياناتي';

export interface ReplaceConfirmDialogProps {
  pending: PendingReplacement;
  step: 1 | 2;
  busy: boolean;
  /** The last failure of this replacement; nothing is shown while empty. */
  error: string;
  /** Counted in the data that would be replaced. */
  walletCount: number;
  transactionCount: number;
  onContinue: () => void;
  onRun: (withBackup: boolean) => void;
  onCancel: () => void;
}

function ReplacementError({ text }: { text: string }) {
  if (text === '') return null;
  return (
    <p className="dialog-frame__alert" role="alert">
      {text}
    </p>
  );
}

/** Mounted while a replacement is pending; step 2 starts with an empty typed word. */
export function ReplaceConfirmDialog({
  pending,
  step,
  busy,
  error,
  walletCount,
  transactionCount,
  onContinue,
  onRun,
  onCancel,
}: ReplaceConfirmDialogProps) {
  const { kind } = pending;
  const title = titles[kind];

  if (step === 2) {
    const word = confirmationWords[kind];
    return (
      <TypedWordConfirm
        title={title}
        titleId="replace-title"
        inputId="replace-confirmation"
        word={word}
        inputLabel={`اكتب «${word}» لتأكيد العملية`}
        confirmLabel={runWithBackupLabel}
        busyLabel={runningLabel}
        // The demonstration data replaces everything with made-up records: it always offers the
        // backup first.
        alternative={
          kind === 'demo'
            ? undefined
            : { label: runWithoutBackupLabel, onConfirm: () => onRun(false) }
        }
        cancelLabel={cancelLabel}
        busy={busy}
        onConfirm={() => onRun(true)}
        onCancel={onCancel}
      >
        <ReplacementError text={error} />
      </TypedWordConfirm>
    );
  }

  return (
    <DialogFrame
      layer={viewConfirmationLayer}
      role="alertdialog"
      title={title}
      titleId="replace-title"
      onEscape={busy ? undefined : onCancel}
      className="replace-confirm"
    >
      <div className="replace-confirm__details">
        <p>
          ستُستبدل بيانات الأسرة والمحافظ والأرصدة والعمليات والالتزامات والميزانيات والتنبيهات؛ لن
          تُدمج مع السيناريو.
        </p>
        <p>{`البيانات الحالية: ${walletCount} محافظ، و${transactionCount} عملية.`}</p>
        {kind === 'demo' && (
          <div className="replace-confirm__demo">
            {demoLines.map((line) => (
              <p key={line}>{line}</p>
            ))}
          </div>
        )}
        {kind === 'restore' && (
          <p>
            الملف: <bdi>{pending.label}</bdi>
          </p>
        )}
        <p>
          {kind === 'restore'
            ? 'ستُستعاد إعدادات الأمان إذا كانت موجودة في النسخة.'
            : 'ستبقى إعدادات الأمان ورمز الدخول كما هي.'}
        </p>
        <p className="replace-confirm__advice">
          احفظ نسخة احتياطية للرجوع إلى بياناتك. إلغاء الحفظ يوقف الاستبدال بالكامل.
        </p>
      </div>
      <ReplacementError text={error} />
      <div className="replace-confirm__actions">
        <button
          type="button"
          className="dialog-frame__primary"
          disabled={busy}
          onClick={onContinue}
        >
          متابعة إلى التأكيد
        </button>
        <button
          type="button"
          className="dialog-frame__secondary"
          disabled={busy}
          onClick={onCancel}
        >
          {cancelLabel}
        </button>
      </div>
    </DialogFrame>
  );
}
