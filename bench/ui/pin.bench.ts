// The cost of one PIN check as the lock screen makes it at every key press: one PBKDF2-HMAC-SHA-256
// derivation at the stored iteration count. The count is chosen to cost about 50 ms here.
//
// Run (by hand), from the repository:
//   cd ui && npx vitest bench --run --config ../bench/ui/vitest.config.mts pin
import { afterAll, bench, describe } from 'vitest';
import { hashPin, pinHashIterations, pinMatches } from '../../ui/core/pin';

const stored = hashPin('482913');
const timings: number[] = [];

describe(`PIN check at ${pinHashIterations} iterations`, () => {
  bench(
    'pinMatches',
    () => {
      const start = performance.now();
      pinMatches('482913', stored);
      timings.push(performance.now() - start);
    },
    { time: 0, iterations: 20, warmupIterations: 3, warmupTime: 0 },
  );
});

afterAll(() => {
  const sorted = timings.slice(3).sort((a, b) => a - b);
  console.log(`\nmedian PIN check ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms`);
});
