// The family's reminders, newest first, with their read state. A reminder is marked read one at
// a time; nothing here deletes one. The header's bell counts the unread ones.
import { Bell, Check } from 'lucide-react';
import { formatDateTimeDmy } from '../core/dates';
import { householdStore } from '../core/householdStore';
import { DialogFrame } from '../shell/DialogFrame';
import { layers } from '../shell/layers';
import { SectionHelpButton } from '../shell/SectionHelpButton';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import './RemindersDialog.css';

export function RemindersDialog() {
  const isOpen = useHouseholdStore((state) => state.isRemindersOpen);
  const reminders = useHouseholdStore((state) => state.reminders);
  const { isBusy, runAction } = useActionRunner();

  if (!isOpen) return null;
  const close = () => householdStore.getState().setIsRemindersOpen(false);

  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      title="التنبيهات والإشعارات المحلية"
      icon={<Bell className="reminders-dialog__icon" size={20} aria-hidden="true" />}
      onClose={close}
      closeDisabled={isBusy}
      onEscape={isBusy ? undefined : close}
      className="reminders-dialog"
    >
      <div className="reminders-dialog__help">
        <SectionHelpButton navId="reminders" label="الإشعارات والتذكيرات" />
      </div>
      {reminders.length === 0 ? (
        <p className="reminders-dialog__empty">لا توجد إشعارات جديدة حالياً.</p>
      ) : (
        <ul className="reminders-dialog__list">
          {reminders.map((reminder) => (
            <li
              key={reminder.id}
              className={`reminder ${reminder.isRead ? 'reminder--read' : 'reminder--unread'}`}
            >
              <div className="reminder__text">
                <p className="reminder__title">{reminder.title}</p>
                <p className="reminder__date">{formatDateTimeDmy(reminder.date)}</p>
              </div>
              {!reminder.isRead && (
                <button
                  type="button"
                  className="reminder__mark"
                  title="تعليم كمقروء"
                  aria-label="تعليم كمقروء"
                  disabled={isBusy}
                  onClick={() =>
                    void runAction(() => householdStore.getState().markReminderAsRead(reminder.id))
                  }
                >
                  <Check size={16} aria-hidden="true" />
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </DialogFrame>
  );
}
