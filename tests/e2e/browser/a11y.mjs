// The accessibility check every screen passes: axe-core over the whole page as it is shown,
// failing on any violation of impact serious or critical. Usage, once the screen is up:
//
//   await expectNoSeriousA11yViolations(page);
//   await expectNoSeriousA11yViolations(page, { allow: ['color-contrast'] });
//
// `allow` names rules that a screen may break because its own prescribed colours or structure
// force it; keep it to that screen's test and say why beside it.
import { AxeBuilder, expect, test } from './packages.mjs';

const failingImpacts = new Set(['serious', 'critical']);

export async function expectNoSeriousA11yViolations(page, { allow = [] } = {}) {
  const results = await new AxeBuilder({ page }).analyze();
  await test.info().attach('axe-results.json', {
    body: JSON.stringify(results.violations, null, 2),
    contentType: 'application/json',
  });
  const found = results.violations
    .filter((violation) => failingImpacts.has(violation.impact) && !allow.includes(violation.id))
    .map(
      (violation) =>
        `${violation.id} (${violation.impact}): ${violation.help} — ` +
        violation.nodes.map((node) => node.target.join(' ')).join(', '),
    );
  expect(found, 'serious or critical accessibility violations').toEqual([]);
}
