// The test runner and axe come from the interface's npm packages (ui/node_modules): this folder
// has none of its own. Every file here imports them from this one place, so the tests and the
// runner share one instance of @playwright/test.
export {
  defineConfig,
  devices,
  expect,
  test,
} from '../../../ui/node_modules/@playwright/test/index.mjs';
export { AxeBuilder } from '../../../ui/node_modules/@axe-core/playwright/dist/index.mjs';
