// A statement button and its preview: pressing it fixes the statement of that moment, and the
// preview lets the user copy its text, open the messaging service with it, save it as PDF or
// print it. Nothing leaves the program before the user presses one of those buttons.
import { FileText } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { householdStore } from '../core/householdStore';
import { openExternalLink } from '../core/links';
import {
  buildStatement,
  copyStatement,
  renderStatementText,
  whatsAppShareUrl,
  type Statement,
  type StatementKind,
} from '../core/statements';
import type { DeepReadonly } from '../core/model';
import { useHouseholdStore } from './hooks';
import { exportStatement } from './reportOutput';
import { renderStatementHtml } from './statementHtml';
import {
  StatementPreviewDialog,
  type StatementAction,
  type StatementPreview,
  type StatementStatus,
} from './StatementPreviewDialog';
import './StatementButton.css';

export const statementBuildFailure = 'تعذر تجهيز كشف المتابعة. راجع بيانات السجل ثم حاول مجددًا.';

const outputFailure =
  'تعذر تصدير أو طباعة الكشف. أغلق أي نافذة تصدير أخرى وتحقق من الطابعة أو مكان الحفظ ثم حاول مجددًا.';

const actionFailures: Readonly<Record<StatementAction, string>> = Object.freeze({
  copy: 'تعذر نسخ النص إلى الحافظة. تحقق من إذن الحافظة أو انسخ النص يدويًا من المعاينة.',
  whatsapp: 'تعذر طلب فتح واتساب. يمكنك نسخ النص أو حفظ PDF وإرفاقه يدويًا.',
  pdf: outputFailure,
  print: outputFailure,
});

function outputText(result: string | null): string {
  if (result === null) return 'تم إلغاء الحفظ؛ لم يُحفظ ملف PDF.';
  if (result === 'print-dialog') {
    return 'تم طلب نافذة الطباعة. لا يمكن التحقق من الطباعة أو الحفظ أو الإلغاء؛ راجع النتيجة في النافذة.';
  }
  return `تم حفظ PDF في: ${result}`;
}

async function runAction(action: StatementAction, preview: StatementPreview): Promise<string> {
  if (action === 'copy') {
    await navigator.clipboard.writeText(preview.text);
    return 'تم نسخ نص الكشف كاملًا إلى الحافظة.';
  }
  if (action === 'whatsapp') {
    await openExternalLink(preview.shareUrl!);
    return 'تم طلب فتح واتساب بالنص. اختر جهة الاتصال وأرسل هناك بنفسك؛ لم يرسل التطبيق رسالة أو مرفقًا.';
  }
  return outputText(await exportStatement(preview.statement, action));
}

export interface StatementButtonProps {
  kind: StatementKind;
  /** One record of the section, with its linked transactions; the whole section without it. */
  recordId?: string;
  label?: string;
  /** A statement the view built itself, shown instead of the section's own. */
  report?: DeepReadonly<Statement>;
}

export function StatementButton({
  kind,
  recordId,
  label = 'كشف متابعة / مشاركة',
  report,
}: StatementButtonProps) {
  const [preview, setPreview] = useState<StatementPreview | null>(null);
  const [status, setStatus] = useState<StatementStatus | null>(null);
  const [consented, setConsented] = useState(false);
  const [running, setRunning] = useState<StatementAction | null>(null);
  // Guards synchronously, before React has drawn the running state.
  const runningRef = useRef(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const wasOpen = useRef(false);
  const hiddenNow = useHouseholdStore((state) => state.security.hideAmountsOnHome);

  // The button is disabled while its preview is open; the focus comes back to it afterwards.
  useEffect(() => {
    if (preview === null && wasOpen.current) buttonRef.current?.focus();
    wasOpen.current = preview !== null;
  }, [preview]);

  const usable = preview !== null && ((!preview.requiresConsent && !hiddenNow) || consented);

  const open = () => {
    setStatus(null);
    setConsented(false);
    try {
      const state = householdStore.getState();
      const statement = copyStatement(report ?? buildStatement(state, kind, recordId));
      const text = renderStatementText(statement);
      setPreview({
        statement,
        text,
        html: renderStatementHtml(statement),
        shareUrl: whatsAppShareUrl(text),
        requiresConsent: state.security.hideAmountsOnHome,
      });
    } catch {
      setStatus({ text: statementBuildFailure, failed: true });
    }
  };

  const close = () => {
    if (runningRef.current) return;
    setPreview(null);
  };

  const act = async (action: StatementAction) => {
    if (preview === null || !usable || runningRef.current) return;
    if (action === 'whatsapp' && preview.shareUrl === null) return;
    runningRef.current = true;
    setRunning(action);
    setStatus(null);
    try {
      setStatus({ text: await runAction(action, preview), failed: false });
    } catch {
      // The technical reason is not shown; each action says what the user can do instead.
      setStatus({ text: actionFailures[action], failed: true });
    } finally {
      runningRef.current = false;
      setRunning(null);
    }
  };

  return (
    <div className="statement-button">
      <button
        ref={buttonRef}
        type="button"
        className="statement-button__button"
        disabled={preview !== null}
        onClick={open}
      >
        <FileText size={16} aria-hidden="true" />
        <span>{label}</span>
      </button>
      {preview === null && status?.failed && (
        <p className="statement-button__alert" role="alert">
          {status.text}
        </p>
      )}
      {preview !== null && (
        <StatementPreviewDialog
          preview={preview}
          usable={usable}
          status={status}
          running={running}
          onConsent={() => setConsented(true)}
          onAction={(action) => void act(action)}
          onClose={close}
        />
      )}
    </div>
  );
}
