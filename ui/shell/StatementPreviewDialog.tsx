// The preview of one statement, over everything but the splash. It shows the statement as it was
// when the preview opened; its HTML comes only from the statement builder, which escapes every
// text of the data.
import { createPortal } from 'react-dom';
import type { Statement } from '../core/statements';
import { DialogFrame } from './DialogFrame';
import { layers } from './layers';
import { StatusLine } from './StatusLine';
import './financialReport.css';
import './StatementPreviewDialog.css';

export type StatementAction = 'copy' | 'whatsapp' | 'pdf' | 'print';

export interface StatementPreview {
  statement: Statement;
  text: string;
  html: string;
  shareUrl: string | null;
  /** Amounts were hidden when the preview opened. */
  requiresConsent: boolean;
}

export interface StatementStatus {
  text: string;
  failed: boolean;
}

export interface StatementPreviewDialogProps {
  preview: StatementPreview;
  /** The content may be shown and used: amounts not hidden, or the user consented. */
  usable: boolean;
  status: StatementStatus | null;
  running: StatementAction | null;
  onConsent(): void;
  onAction(action: StatementAction): void;
  onClose(): void;
}

const actions: ReadonlyArray<readonly [StatementAction, string]> = [
  ['copy', 'نسخ النص'],
  ['whatsapp', 'فتح واتساب بالنص'],
  ['pdf', 'حفظ PDF'],
  ['print', 'طباعة ورقية'],
];

export function StatementPreviewDialog({
  preview,
  usable,
  status,
  running,
  onConsent,
  onAction,
  onClose,
}: StatementPreviewDialogProps) {
  const busy = running !== null;
  return createPortal(
    <DialogFrame
      layer={layers.statementPreview}
      title="معاينة كشف المتابعة"
      onClose={onClose}
      closeLabel="إغلاق المعاينة"
      closeDisabled={busy}
      // Escape never leaves the preview; it closes it unless an action runs.
      onEscape={onClose}
      className="statement-preview"
      backdropClassName="statement-preview__backdrop"
    >
      <div className="statement-preview__body">
        <p className="statement-preview__note">
          هذه لقطة ثابتة لحظة فتح المعاينة. لن يتغير محتواها عند تعديل البيانات؛ أغلقها وأعد فتحها
          للتحديث. راجع كامل النص والملاحظات قبل المشاركة.
        </p>

        {usable ? (
          <>
            <div
              className="statement-preview__paper"
              role="region"
              aria-label="الكشف الكامل المراد طباعته"
              tabIndex={0}
            >
              <div
                className="statement-preview__sheet"
                // Built by renderStatementHtml, which escapes every text it takes from the data.
                dangerouslySetInnerHTML={{ __html: preview.html }}
              />
            </div>
            <details className="statement-preview__text">
              <summary>عرض النص الكامل للنسخ وواتساب</summary>
              <pre>{preview.text}</pre>
            </details>
          </>
        ) : (
          <div className="statement-preview__hidden">
            <p>
              إخفاء المبالغ مفعّل. محتوى الكشف مخفي والتصدير والنسخ والمشاركة معطلة حتى تسمح بإظهاره
              لهذه المعاينة فقط.
            </p>
            <button type="button" className="dialog-frame__secondary" onClick={onConsent}>
              أوافق على إظهار مبالغ هذا الكشف وتفعيل تصديره
            </button>
          </div>
        )}

        <p className="statement-preview__hint">
          فتح واتساب يضع نص الكشف في رابط خارجي (URL) ويكشفه لخدمة واتساب وقد يظهر في سجل المتصفح.
          لا يحدث أي اتصال من هذا الكشف قبل الضغط على «فتح واتساب بالنص». اختر جهة الاتصال واضغط
          إرسال هناك بنفسك.
        </p>
        <p className="statement-preview__hint">
          لا يُرفق PDF تلقائيًا: احفظ الملف أولًا ثم أرفقه يدويًا داخل واتساب. في المتصفح اختر حفظ PDF
          من نافذة الطباعة.
        </p>
        {usable && preview.shareUrl === null && (
          <p className="statement-preview__hint">
            <strong>
              النص طويل لرابط واتساب أو غير قابل لترميز الرابط. لم يُختصر؛ استخدم نسخ النص كاملًا أو
              PDF.
            </strong>
          </p>
        )}
      </div>

      {status !== null && (
        <StatusLine
          text={status.text}
          tone={status.failed ? 'error' : 'info'}
          role={status.failed ? 'alert' : 'status'}
        />
      )}

      <div className="statement-preview__actions">
        {actions.map(([action, text]) => (
          <button
            key={action}
            type="button"
            className={action === 'pdf' ? 'dialog-frame__primary' : 'dialog-frame__secondary'}
            disabled={!usable || busy || (action === 'whatsapp' && preview.shareUrl === null)}
            onClick={() => onAction(action)}
          >
            {text}
          </button>
        ))}
        {busy && <span className="statement-preview__running">جار تنفيذ الطلب…</span>}
      </div>
    </DialogFrame>,
    document.body,
  );
}
