// The browser tests are plain Node scripts; their rules live with the interface's.
import { scriptConfig } from '../../../ui/eslint.config.js';

export default [{ ignores: ['output/'] }, ...scriptConfig];
