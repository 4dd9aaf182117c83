import { BookOpen } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { errorText } from '../core/errorText';
import { helpPageFor, openHelpPage } from '../core/links';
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
  const [message, setMessage] = useState<string | null>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(false);

  const stopHideTimer = () => {
    if (hideTimer.current !== null) clearTimeout(hideTimer.current);
    hideTimer.current = null;
  };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      stopHideTimer();
    };
  }, []);

  const open = () => {
    stopHideTimer();
    setMessage(null);
    openHelpPage(helpPageFor(navId)).catch((error: unknown) => {
      if (!mounted.current) return;
      stopHideTimer();
      setMessage(errorText(error));
      hideTimer.current = setTimeout(() => {
        hideTimer.current = null;
        setMessage(null);
      }, failureShownMs);
    });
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
      {message !== null && (
        <span className="section-help__alert" role="alert">
          {message}
        </span>
      )}
    </span>
  );
}
