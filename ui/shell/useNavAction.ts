import { householdStore } from '../core/householdStore';
import type { DeepReadonly } from '../core/model';
import type { NavAction } from '../core/navigation';

/** Carries out a navigation item's action: opens a view, or one navigation dialog alone. */
export function runNavAction(action: DeepReadonly<NavAction>): void {
  const state = householdStore.getState();
  if (action.kind === 'view') {
    // Without a tab the container opens the view at its default tab; while saving it ignores this.
    state.setCurrentView(action.view, action.tab);
    return;
  }
  // At most one of the four dialogs is open afterwards.
  state.setIsSettingsOpen(action.modal === 'settings');
  state.setIsExchangeModalOpen(action.modal === 'exchange');
  state.setIsAboutOpen(action.modal === 'about');
  state.setIsRemindersOpen(action.modal === 'reminders');
}

/** The navigation for a view; the same function on every render. */
export function useNavAction(): (action: DeepReadonly<NavAction>) => void {
  return runNavAction;
}
