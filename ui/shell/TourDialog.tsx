import { ChevronLeft, ChevronRight, Compass } from 'lucide-react';
import { useState } from 'react';
import { householdStore } from '../core/householdStore';
import type { DeepReadonly } from '../core/model';
import { productInfo } from '../core/productInfo';
import { markTourSeen } from '../core/tourFlag';
import { DialogFrame } from './DialogFrame';
import { useHouseholdStore } from './hooks';
import { layers } from './layers';
import { navIcons } from './navIcons';
import { tourCards, tourSteps, type TourStep } from './tourSteps';
import { useNavAction } from './useNavAction';
import './TourDialog.css';

export interface TourDialogProps {
  /** Tests hand in their own steps; the program shows the tour's four. */
  steps?: DeepReadonly<TourStep[]>;
}

/** A short guided tour of four sections; it stops opening on its own once it has been left. */
export function TourDialog({ steps = tourSteps }: TourDialogProps) {
  const isTourOpen = useHouseholdStore((state) => state.isTourOpen);
  const navigate = useNavAction();
  const [cards] = useState(() => tourCards(steps));
  const [index, setIndex] = useState(0);
  const [shownOpen, setShownOpen] = useState(isTourOpen);

  // Every opening starts at the first card, however the tour was left the time before.
  if (isTourOpen !== shownOpen) {
    setShownOpen(isTourOpen);
    if (isTourOpen) setIndex(0);
  }

  const isShown = isTourOpen && cards.length > 0;

  if (!isShown) return null;

  const card = cards[Math.min(index, cards.length - 1)];
  const position = cards.indexOf(card);
  const isLast = position === cards.length - 1;
  const Icon = navIcons[card.icon];

  const leave = () => {
    markTourSeen();
    householdStore.getState().setIsTourOpen(false);
  };

  const goToSection = () => {
    leave();
    navigate(card.action);
  };

  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      className="tour-dialog"
      label={`جولة تعريفية في ${productInfo.headerNameAr}`}
      icon={<Compass className="tour-dialog__compass" size={20} aria-hidden="true" />}
      title="جولة تعريفية سريعة"
      onClose={leave}
      closeLabel="إغلاق الجولة التعريفية"
      onEscape={leave}
    >
      <div className="tour-dialog__progress">
        <span>{`بطاقة ${position + 1} من ${cards.length}`}</span>
        <span className="tour-dialog__dots">
          {cards.map((entry, dot) => (
            <button
              key={entry.navId}
              type="button"
              className={
                dot === position ? 'tour-dialog__dot tour-dialog__dot--current' : 'tour-dialog__dot'
              }
              aria-label={`الانتقال إلى البطاقة ${dot + 1}`}
              aria-current={dot === position ? 'step' : undefined}
              onClick={() => setIndex(dot)}
            />
          ))}
        </span>
      </div>

      <div className="tour-dialog__card">
        <span className="tour-dialog__icon" aria-hidden="true">
          <Icon size={26} />
        </span>
        <h3 className="tour-dialog__title">{card.title}</h3>
        <p className="tour-dialog__body">{card.body}</p>
      </div>

      <div className="tour-dialog__footer">
        <button type="button" className="tour-dialog__skip" onClick={leave}>
          تخطّي الجولة
        </button>
        <button
          type="button"
          className="tour-dialog__go"
          title={`فتح قسم ${card.label}`}
          onClick={goToSection}
        >
          {`اذهب إلى ${card.label}`}
        </button>
        <span className="tour-dialog__steps">
          {position > 0 && (
            <button
              type="button"
              className="tour-dialog__previous"
              onClick={() => setIndex(position - 1)}
            >
              <ChevronRight size={16} aria-hidden="true" />
              <span>البطاقة السابقة</span>
            </button>
          )}
          <button
            type="button"
            className="tour-dialog__next"
            onClick={isLast ? leave : () => setIndex(position + 1)}
          >
            <span>{isLast ? 'ابدأ الاستخدام' : 'التالي'}</span>
            {!isLast && <ChevronLeft size={16} aria-hidden="true" />}
          </button>
        </span>
      </div>
    </DialogFrame>
  );
}
