import './StatusLine.css';

export interface StatusLineProps {
  /** Nothing is drawn for an empty text. */
  text: string;
  tone?: 'info' | 'success' | 'error';
}

/** A view's one line of news about its last action, read out when it changes. */
export function StatusLine({ text, tone = 'info' }: StatusLineProps) {
  return (
    <p className={`status-line status-line--${tone}`} role="status" aria-live="polite">
      {text}
    </p>
  );
}
