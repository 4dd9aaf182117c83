import { BookOpen } from 'lucide-react';
import { errorText } from '../core/errorText';
import { helpPageFor, openHelpPage } from '../core/links';
import { useTimedStatus } from './StatusLine';
import './SectionHelpButton.css';

/** How long a failure to open the guide stays under the button. */
const failureShownMs = 5000;

export interface SectionHelpButtonProps {
  /** The navigation item whose help page this opens. */
  navId: string;
  /** The section's name as its heading shows it. */
  label: string;
}

/** Opens the user guide at the page of a section. */
export function SectionHelpButton({ navId, label }: SectionHelpButtonProps) {
  const [failure, showFailure] = useTimedStatus(failureShownMs);

  const open = () => {
    showFailure('');
    openHelpPage(helpPageFor(navId)).catch((error: unknown) =>
      showFailure(errorText(error), 'error'),
    );
  };

  return (
    <span className="section-help">
      <button
        type="button"
        className="section-help__button"
        title={`دليل المستخدم: ${label}`}
        aria-label={`دليل قسم ${label}`}
        onClick={open}
      >
        <BookOpen size={14} aria-hidden="true" />
        <span className="section-help__word">الدليل</span>
      </button>
      {failure.text !== '' && (
        <span className="section-help__alert" role="alert">
          {failure.text}
        </span>
      )}
    </span>
  );
}
