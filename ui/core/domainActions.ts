// Every change to the household data, by name: each entry changes the working copy it is given,
// in place, or throws. The state container turns each into one queued write.
import {
  addAnnualExpense,
  addAssociation,
  addDebtPayable,
  addReceivable,
  addRecurringExpense,
  addReminder,
  collectReceivable,
  deleteAnnualExpense,
  deleteRecurringExpense,
  markReminderAsRead,
  payAnnualExpense,
  payAssociationInstallment,
  payDebt,
  payRecurringExpense,
  receiveAssociationPayout,
  startNextRecurringCycle,
  undoObligationPayment,
  updateAnnualExpense,
  updateRecurringExpense,
} from './commitments';
import {
  addCategory,
  addFamilyMember,
  addTransaction,
  addWallet,
  deleteFamilyMember,
  deleteTransaction,
  deleteWallet,
  saveBudget,
  transferBetweenWallets,
  updateExchangeRate,
  updateFamilyMember,
  updateFamilyProfile,
  updateSecurity,
  updateTransaction,
  updateWallet,
} from './ledger';
import type { HouseholdSnapshot } from './model';
import { loadDemoDataset, resetAllData, restoreFromBackupData } from './replacement';

export const domainActions = Object.freeze({
  addTransaction,
  updateTransaction,
  deleteTransaction,
  transferBetweenWallets,
  updateExchangeRate,
  updateFamilyProfile,
  addFamilyMember,
  updateFamilyMember,
  deleteFamilyMember,
  addWallet,
  updateWallet,
  deleteWallet,
  addCategory,
  addRecurringExpense,
  updateRecurringExpense,
  deleteRecurringExpense,
  payRecurringExpense,
  startNextRecurringCycle,
  addAnnualExpense,
  updateAnnualExpense,
  deleteAnnualExpense,
  payAnnualExpense,
  undoObligationPayment,
  saveBudget,
  addDebtPayable,
  payDebt,
  addReceivable,
  collectReceivable,
  addAssociation,
  payAssociationInstallment,
  receiveAssociationPayout,
  addReminder,
  markReminderAsRead,
  updateSecurity,
  restoreFromBackupData,
  loadDemoDataset,
  resetAllData,
});

export type DomainActions = typeof domainActions;
export type DomainActionName = keyof DomainActions;

/** An operation's own arguments, without the working copy. */
export type DomainActionArgs<K extends DomainActionName> = DomainActions[K] extends (
  snapshot: HouseholdSnapshot,
  ...args: infer A
) => void
  ? A
  : never;

export const domainActionNames = Object.freeze(Object.keys(domainActions) as DomainActionName[]);
