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

/**
 * deepFreeze for plain data whose objects hold only their own enumerable string keys, as
 * JSON.parse and the structured clone of a store make them: every object inside is frozen, the
 * frozen ones too. It skips deepFreeze's look at each object's key list and frozen state, which
 * at a household of tens of thousands of records takes the engine several times as long.
 */
export function freezePlainData<T>(value: T): T {
  if (typeof value !== 'object' || value === null) return value;
  const object = value as Record<string, unknown>;
  for (const key in object) {
    const inner = object[key];
    if (typeof inner === 'object' && inner !== null) freezePlainData(inner);
  }
  return Object.freeze(value);
}
