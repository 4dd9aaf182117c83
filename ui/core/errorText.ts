// Failures reach the views in two forms: the interface's own errors, and the host's texts, which
// arrive as plain strings. Both are shown through this one helper.

/** The message of an error object; otherwise the value's text form (a host text stays as it is). */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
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
