// The browser tests are formatted as the interface is.
export { default } from '../../../ui/prettier.config.js';
