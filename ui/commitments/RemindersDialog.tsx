// The family's reminders, newest first, with their read state. A reminder is marked read one at
// a time; nothing here deletes one. The header's bell counts the unread ones.
import { Bell, Check } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { formatDateTimeDmy } from '../core/dates';
import { householdStore } from '../core/householdStore';
import { DialogFrame } from '../shell/DialogFrame';
import { IconButton } from '../shell/IconButton';
import { layers } from '../shell/layers';
import { SectionHelpButton } from '../shell/SectionHelpButton';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import './RemindersDialog.css';

export function RemindersDialog() {
  const isOpen = useHouseholdStore((state) => state.isRemindersOpen);
  const reminders = useHouseholdStore((state) => state.reminders);
  const { isBusy, runAction } = useActionRunner();
  const listRef = useRef<HTMLDivElement>(null);
  // The button of a reminder marked read goes away with the focus on it: the focus moves on to
  // the next unread reminder's button, or to the list, so that the keyboard stays in the dialog.
  const refocusFrom = useRef<number | null>(null);

  useEffect(() => {
    const list = listRef.current;
    const from = refocusFrom.current;
    if (list === null || from === null || isBusy) return;
    const active = list.ownerDocument.activeElement;
    if (active !== null && active !== list.ownerDocument.body) return;
    refocusFrom.current = null;
    const unread = Array.from(list.querySelectorAll<HTMLElement>('li[data-index]'));
    const next = unread.find((item) => Number(item.dataset.index) >= from) ?? unread.at(-1);
    (next?.querySelector('button') ?? list).focus();
  }, [reminders, isBusy]);

  if (!isOpen) return null;
  const close = () => householdStore.getState().setIsRemindersOpen(false);
  const markRead = (id: string, index: number) => {
    refocusFrom.current = index;
    void runAction(() => householdStore.getState().markReminderAsRead(id));
  };

  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      title="التنبيهات والإشعارات المحلية"
      icon={<Bell className="reminders-dialog__icon" size={20} aria-hidden="true" />}
      headExtra={<SectionHelpButton navId="reminders" label="الإشعارات والتذكيرات" />}
      onClose={close}
      closeDisabled={isBusy}
      onEscape={isBusy ? undefined : close}
      className="reminders-dialog"
    >
      <div ref={listRef} tabIndex={-1} className="reminders-dialog__body">
        {reminders.length === 0 ? (
          <p className="reminders-dialog__empty">لا توجد إشعارات جديدة حاليًا.</p>
        ) : (
          <ul className="reminders-dialog__list">
            {reminders.map((reminder, index) => (
              <li
                key={reminder.id}
                data-index={reminder.isRead ? undefined : index}
                className={`reminder ${reminder.isRead ? 'reminder--read' : 'reminder--unread'}`}
              >
                <div className="reminder__text">
                  <p className="reminder__title">{reminder.title}</p>
                  <p className="reminder__date">{formatDateTimeDmy(reminder.date)}</p>
                </div>
                {!reminder.isRead && (
                  <IconButton
                    icon={Check}
                    label="تعليم كمقروء"
                    disabled={isBusy}
                    onClick={() => markRead(reminder.id, index)}
                  />
                )}
              </li>
            ))}
          </ul>
        )}
      </div>
    </DialogFrame>
  );
}
