import { barWidth } from '../core/percent';
import './ProgressBar.css';

export type ProgressTone = 'blue' | 'safe' | 'warning' | 'danger' | 'none';

export interface ProgressBarProps {
  /** Whole percent; the bar is drawn 0 to 100 wide whatever the figure. */
  percent: number;
  tone?: ProgressTone;
  className?: string;
}

/**
 * A track with a bar of the given percent. Drawing only: the figure it shows is written beside
 * it as text, so the bar is hidden from assistive technology.
 */
export function ProgressBar({ percent, tone = 'blue', className }: ProgressBarProps) {
  return (
    <div className={className ? `progress-bar ${className}` : 'progress-bar'} aria-hidden="true">
      <div
        className={`progress-bar__fill progress-bar__fill--${tone}`}
        style={{ width: `${barWidth(percent)}%` }}
      />
    </div>
  );
}
