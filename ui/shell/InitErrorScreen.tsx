import './InitErrorScreen.css';

export interface InitErrorScreenProps {
  /** The container's text, already led in with the sentence that the data could not be loaded. */
  message: string;
  onRetry: () => void;
}

/** Replaces the whole page when the household data could not be loaded. */
export function InitErrorScreen({ message, onRetry }: InitErrorScreenProps) {
  return (
    <div className="init-error" dir="rtl">
      <div className="init-error__box" role="alert">
        <p className="init-error__message">{message}</p>
        <button type="button" className="init-error__retry" onClick={onRetry}>
          إعادة المحاولة
        </button>
      </div>
    </div>
  );
}
