// Committed data and the built-in constants are frozen so that no view can change them in place.

/**
 * Freezes an object and, depth first, every object inside it; objects that are already frozen
 * are skipped (with what they hold). Anything that is not an object passes through unchanged.
 */
export function deepFreeze<T>(value: T): T {
  if (typeof value !== 'object' || value === null || Object.isFrozen(value)) return value;
  for (const key of Reflect.ownKeys(value)) {
    deepFreeze((value as Record<PropertyKey, unknown>)[key]);
  }
  return Object.freeze(value);
}
