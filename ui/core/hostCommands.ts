// The host's commands as the page calls them: each name with the one argument object it takes and
// the answer it settles with. The host registers each command beside its module; this table is
// the page's one copy of their names and shapes, so that a call is typed by its name alone.
// Answers are what the host sends; a caller that must not trust them checks them all the same.
import type { HouseholdSnapshot } from './model';
import type { RevisionedSnapshot } from './snapshotStore';

export type DocumentKind = 'json' | 'csv';

/** A backup file the user picked: its name without the folder, and its whole text. */
export type SelectedBackupFile = {
  name: string;
  contents: string;
};

/**
 * The host's data paths. `newDatabaseWithBackups` is there only when this run began on a new,
 * empty database while its Backups folder held automatic backups from before.
 */
export type DataPaths = {
  database: string;
  backups: string;
  cache: string;
  newDatabaseWithBackups?: true;
};

/** What the host's update check answers for a newer release. */
export type UpdateHandle = {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
  rawJson: unknown;
};

/** A command without arguments. */
type NoArgs = Record<string, never>;

export interface HostCommands {
  load_snapshot: { args: NoArgs; answer: RevisionedSnapshot };
  /** Answers the new revision. */
  save_snapshot: {
    args: { data: HouseholdSnapshot; expectedRevision: number };
    answer: number;
  };
  /** Answers the written file's path. */
  save_auto_backup: { args: { content: string; keep: number }; answer: string };
  /** The saved file's path; null when the user cancelled. */
  save_document: {
    args: { kind: DocumentKind; content: string; defaultName: string };
    answer: string | null;
  };
  /** Null when the user cancelled. */
  read_backup: { args: NoArgs; answer: SelectedBackupFile | null };
  /** The saved file's path; null when the user cancelled. */
  export_pdf: { args: { defaultName: string }; answer: string | null };
  print_document: { args: NoArgs; answer: null };
  open_external: { args: { url: string }; answer: null };
  /** The opened page's path. */
  open_help: { args: { page: string }; answer: string };
  /** The cached text; null when there is none. */
  load_channel_cache: { args: { name: string }; answer: string | null };
  save_channel_cache: { args: { name: string; json: string }; answer: null };
  get_data_paths: { args: NoArgs; answer: DataPaths };
  get_is_portable: { args: NoArgs; answer: boolean };
  /** Ends the program and starts it again: no answer arrives. */
  restart_app: { args: NoArgs; answer: null };
  /** Null when no newer release is offered. */
  'shell:updater|check': { args: NoArgs; answer: UpdateHandle | null };
  /** Settles once the new version is in place; the download's steps come as events. */
  'shell:updater|download_and_install': { args: { rid: number }; answer: null };
  /** The phone edition's link opener. */
  'shell:opener|open_url': { args: { url: string }; answer: null };
}

export type HostCommandName = keyof HostCommands;
export type HostArgs<N extends HostCommandName> = HostCommands[N]['args'];
export type HostAnswer<N extends HostCommandName> = HostCommands[N]['answer'];

/** The argument list of a call: the object may be left out where the command takes none. */
export type HostArgsParameter<N extends HostCommandName> =
  Record<never, never> extends HostArgs<N> ? [args?: HostArgs<N>] : [args: HostArgs<N>];
