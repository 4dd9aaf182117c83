import { useCallback, useEffect, useRef, useState } from 'react';
import './StatusLine.css';

export type StatusTone = 'info' | 'success' | 'error';

export interface StatusLineProps {
  /** Nothing is drawn for an empty text. */
  text: string;
  tone?: StatusTone;
  /** "alert" for a failure that must be read out at once. */
  role?: 'status' | 'alert';
}

/** A view's one line of news about its last action, read out when it changes. */
export function StatusLine({ text, tone = 'info', role = 'status' }: StatusLineProps) {
  return (
    <p
      className={`status-line status-line--${tone}`}
      role={role}
      aria-live={role === 'status' ? 'polite' : undefined}
    >
      {text}
    </p>
  );
}

/** How long a timed status line shows a message. */
export const statusShownMs = 3500;

export interface TimedStatus {
  text: string;
  tone: StatusTone;
}

const noStatus: TimedStatus = { text: '', tone: 'info' };

/**
 * A status line that empties itself: every message replaces the one shown and restarts the
 * timer, so each message stays its full time, however soon another follows. An empty message
 * clears the line at once. Messages that come after the view went away (the end of a slow
 * operation) are dropped, so no timer outlives it.
 */
export function useTimedStatus(
  shownMs: number = statusShownMs,
): [TimedStatus, (text: string, tone?: StatusTone) => void] {
  const [status, setStatus] = useState<TimedStatus>(noStatus);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(false);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      stopTimer();
    };
  }, []);

  const show = useCallback(
    (text: string, tone: StatusTone = 'info') => {
      if (!mounted.current) return;
      stopTimer();
      if (text === '') {
        setStatus(noStatus);
        return;
      }
      setStatus({ text, tone });
      timer.current = setTimeout(() => {
        timer.current = null;
        setStatus(noStatus);
      }, shownMs);
    },
    [shownMs],
  );

  return [status, show];
}
