// Failures reach the views in two forms: the interface's own errors, and the host's texts, which
// arrive as plain strings. Both are shown through this one helper.

/** What the family reads for the host's text of a database that another program holds locked. */
export const busyDatabaseMessage =
  'قاعدة بيانات الأسرة مشغولة: يستخدمها برنامج آخر الآن ويمنع الكتابة فيها، وقد انتظره البرنامج ' +
  'دقيقة. أغلق ذلك البرنامج ثم أعد المحاولة؛ بياناتك في الملف سليمة.';

// Host texts that say something the family can act on, in its own words. The host waits a while
// before it gives up on a locked database, so by the time this reaches a view it is no passing
// moment.
const hostTexts: ReadonlyMap<string, string> = new Map([
  ['database is locked', busyDatabaseMessage],
]);

/**
 * The message of an error object; otherwise the value's text form. A host text stays as it is,
 * unless it is one that has words of its own here.
 */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return hostTexts.get(error) ?? error;
  if (error instanceof Error) return error.message;
  // Errors from another realm (a frame, a test environment) fail instanceof but keep their message.
  if (typeof error === 'object' && error !== null) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  try {
    return String(error);
  } catch {
    return Object.prototype.toString.call(error);
  }
}
