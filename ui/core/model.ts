// The household snapshot: every record the interface keeps, saves and backs up. The host checks
// the same shapes, so the allowed values of each enumeration are listed here in the order the
// host names them in its messages.
import { snapshotKeys } from './buildSettings';

export const currencies = Object.freeze(['SYP', 'USD', 'TRY'] as const);
export type Currency = (typeof currencies)[number];

export const transactionTypes = Object.freeze(['expense', 'income', 'transfer'] as const);
export type TransactionType = (typeof transactionTypes)[number];

export const categoryTypes = Object.freeze(['expense', 'income'] as const);
export type CategoryType = (typeof categoryTypes)[number];

export const refTypes = Object.freeze([
  'debt',
  'receivable',
  'association',
  'recurring',
  'annual',
] as const);
export type RefType = (typeof refTypes)[number];

export const recurringFrequencies = Object.freeze(['monthly', 'weekly', 'yearly'] as const);
export type RecurringFrequency = (typeof recurringFrequencies)[number];

export const recurringStatuses = Object.freeze(['pending', 'paid'] as const);
export type RecurringStatus = (typeof recurringStatuses)[number];

export const associationFrequencies = Object.freeze(['monthly', 'weekly'] as const);
export type AssociationFrequency = (typeof associationFrequencies)[number];

export const budgetTypes = Object.freeze(['overall', 'category', 'member'] as const);
export type BudgetType = (typeof budgetTypes)[number];

export const debtStatuses = Object.freeze([
  'active',
  'partial',
  'overdue',
  'paid',
  'cancelled',
] as const);
export type DebtStatus = (typeof debtStatuses)[number];

export const receivableStatuses = Object.freeze([
  'pending',
  'partial',
  'overdue',
  'collected',
  'cancelled',
] as const);
export type ReceivableStatus = (typeof receivableStatuses)[number];

export const reminderTypes = Object.freeze([
  'bill',
  'debt',
  'receivable',
  'association',
  'budget',
  'exchange',
] as const);
export type ReminderType = (typeof reminderTypes)[number];

export interface FamilyProfile {
  name: string;
  primaryUser: string;
  /** Stored only; the interface never changes it. */
  memberCount: number;
  /** Shown only: base amounts are always SYP. */
  baseCurrency: Currency;
  /** First day of the financial month; anything but a whole number 1 to 28 counts as 1. */
  monthStartDay: number;
  notes?: string;
  isConfigured: boolean;
}

export interface SecuritySettings {
  isPinEnabled: boolean;
  /** Empty when no PIN is set; otherwise a salted hash (plain digits only in older data). */
  pinCode: string;
  autoLockMinutes: number;
  useBiometrics: boolean;
  hideAmountsOnHome: boolean;
  /** Stored only; the interface never writes it. */
  lastUnlockedTime?: number;
}

export interface FamilyMember {
  id: string;
  name: string;
  relation: string;
  isActive: boolean;
  avatarUrl?: string;
  notes?: string;
}

export interface Wallet {
  id: string;
  name: string;
  currency: Currency;
  /** In the wallet's currency; may be negative. */
  balance: number;
  icon: string;
  isDefault?: boolean;
  notes?: string;
}

export interface ExchangeRate {
  id: string;
  code: Currency;
  /** SYP for one unit of the currency. */
  rateToSYP: number;
  buyRate?: number;
  sellRate?: number;
  updatedAt: string;
  source: string;
  isManual: boolean;
  notes?: string;
}

export interface Category {
  id: string;
  name: string;
  icon: string;
  color: string;
  type: CategoryType;
  isDefault?: boolean;
  subcategories: string[];
  notes?: string;
}

export interface Transaction {
  id: string;
  type: TransactionType;
  /** In originalCurrency. */
  amount: number;
  originalCurrency: Currency;
  /** SYP per unit when posted. */
  exchangeRate: number;
  /** SYP value fixed when posted, never re-priced. */
  amountInBase: number;
  categoryId: string;
  subcategory?: string;
  memberId?: string;
  /** For a transfer, the source wallet. */
  walletId: string;
  date: string;
  payeeOrSource?: string;
  notes?: string;
  isEssential?: boolean;
  isPaid?: boolean;
  refType?: RefType;
  refId?: string;
  obligationDueDate?: string;
  obligationPreviousLastPaidDate?: string;
}

export interface RecurringExpense {
  id: string;
  title: string;
  categoryId: string;
  expectedAmount: number;
  currency: Currency;
  frequency: RecurringFrequency;
  /** Due date of the current cycle. */
  dueDate: string;
  alertDaysBefore: number;
  isFixed: boolean;
  status: RecurringStatus;
  lastPaidDate?: string;
  notes?: string;
}

export interface AnnualExpense {
  id: string;
  title: string;
  categoryId: string;
  totalAmount: number;
  currency: Currency;
  targetDate: string;
  notes?: string;
}

export interface Budget {
  id: string;
  type: BudgetType;
  targetId?: string;
  monthlyLimit: number;
  currency: Currency;
  alertThresholdPercent: number;
  notes?: string;
}

export interface DebtPayable {
  id: string;
  creditorName: string;
  creditorPhone?: string;
  originalAmount: number;
  currency: Currency;
  rateAtCreation: number;
  paidAmount: number;
  remainingAmount: number;
  startDate: string;
  dueDate: string;
  status: DebtStatus;
  notes?: string;
}

export interface Receivable {
  id: string;
  debtorName: string;
  debtorPhone?: string;
  originalAmount: number;
  currency: Currency;
  rateAtCreation: number;
  collectedAmount: number;
  remainingAmount: number;
  startDate: string;
  expectedCollectionDate: string;
  status: ReceivableStatus;
  notes?: string;
}

export interface Association {
  id: string;
  title: string;
  /** One instalment; the payout is this times totalInstallments. */
  payoutTurnAmount: number;
  currency: Currency;
  frequency: AssociationFrequency;
  totalInstallments: number;
  startDate: string;
  myTurnOrder: number;
  expectedPayoutDate: string;
  paidInstallmentsCount: number;
  isPayoutReceived: boolean;
  notes?: string;
}

export interface Reminder {
  id: string;
  title: string;
  date: string;
  type: ReminderType;
  isRead: boolean;
  isSystem: boolean;
  linkedId?: string;
  notes?: string;
}

/** Keys in the order in which a new snapshot is built. */
export interface HouseholdSnapshot {
  familyProfile: FamilyProfile;
  familyMembers: FamilyMember[];
  wallets: Wallet[];
  exchangeRates: ExchangeRate[];
  categories: Category[];
  /** Most recently added first. */
  transactions: Transaction[];
  recurringExpenses: RecurringExpense[];
  annualExpenses: AnnualExpense[];
  budgets: Budget[];
  debtsPayable: DebtPayable[];
  receivables: Receivable[];
  associations: Association[];
  /** Most recently added first. */
  reminders: Reminder[];
  security: SecuritySettings;
}

export type SnapshotKey = keyof HouseholdSnapshot;

export type ArrayCollectionKey = Exclude<SnapshotKey, 'familyProfile' | 'security'>;

export type DeepReadonly<T> = T extends (infer E)[]
  ? ReadonlyArray<DeepReadonly<E>>
  : T extends object
    ? { readonly [K in keyof T]: DeepReadonly<T[K]> }
    : T;

/** A collection as the views and the figures read it: frozen records, never edited in place. */
export type List<T> = ReadonlyArray<DeepReadonly<T>>;

/** One transaction of such a list: a row of the log, a report or a statement. */
export type TransactionRow = DeepReadonly<Transaction>;

/** Every store, check and table walk goes through the twelve collections in this order. */
export const arrayCollections: readonly ArrayCollectionKey[] = Object.freeze(
  snapshotKeys.collections as ArrayCollectionKey[],
);
