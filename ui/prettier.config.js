// The interface's formatting; tests/e2e/browser/prettier.config.mjs takes it from here.
export default {
  singleQuote: true,
  trailingComma: 'all',
  printWidth: 100,
};
