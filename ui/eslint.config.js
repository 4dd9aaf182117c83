// Lint rules of the interface; tests/e2e/browser/eslint.config.mjs takes its part from here.
// Warnings count as failures in the test command (--max-warnings 0).
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

/** The folders of the views; see the layout in the design's conventions. */
const featureFolders = [
  'dashboard',
  'ledger',
  'wallets',
  'family',
  'commitments',
  'budgets',
  'reports',
  'settings',
  'channels',
];

const coreMessage =
  'ui/core is the domain and runs in plain Node: it imports nothing of React, the DOM helpers ' +
  'of the shell, the entry point or the views.';
const shellMessage =
  'ui/shell imports no feature folder and not the entry point: features use the shell, and ' +
  'ui/assets registers them.';

const featureMessage =
  'A feature imports only ui/core and ui/shell: a piece that two features need moves down into ' +
  'one of them.';

const folderPatterns = (folders) => folders.map((folder) => `**/${folder}/**`);

/**
 * The few imports one feature may still make of another, by feature: the imported module's path
 * from ui/, without its extension. None at present.
 */
const allowedAcrossFeatures = {};

/** For each feature: no import of another feature or of the entry point, but its allowances. */
const featureConfigs = featureFolders.map((feature) => ({
  files: [`${feature}/**`],
  rules: {
    'no-restricted-imports': [
      'error',
      {
        patterns: [
          {
            group: [
              ...folderPatterns(['assets', ...featureFolders.filter((f) => f !== feature)]),
              ...(allowedAcrossFeatures[feature] ?? []).map((path) => `!**/${path}`),
            ],
            message: featureMessage,
          },
        ],
      },
    ],
  },
}));

/** Plain scripts run by Node that also hand functions to the page (the browser tests). */
export const scriptConfig = [
  js.configs.recommended,
  {
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
    rules: {
      // A Playwright fixture states the fixtures it needs as a pattern, and it may need none.
      'no-empty-pattern': ['error', { allowObjectPatternsAsParameters: true }],
    },
  },
];

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    ...reactHooks.configs.flat.recommended,
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['**/*.{js,mjs}', 'vite.config.ts'],
    languageOptions: { globals: globals.node },
  },
  {
    rules: {
      // Unused names are faults, except a leading underscore that says so on purpose.
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' },
      ],
    },
  },
  {
    files: ['core/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          // The container's library without its React binding (zustand/vanilla) is allowed.
          paths: ['react', 'react-dom', 'zustand', 'lucide-react', 'recharts'].map((name) => ({
            name,
            message: coreMessage,
          })),
          patterns: [
            {
              group: [
                'react/**',
                'react-dom/**',
                'zustand/react',
                'zustand/react/**',
                'zustand/traditional',
                '@testing-library/**',
                'recharts/**',
              ],
              message: coreMessage,
            },
            { group: folderPatterns(['shell', 'assets', ...featureFolders]), message: coreMessage },
          ],
        },
      ],
    },
  },
  ...featureConfigs,
  {
    files: ['shell/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { group: folderPatterns(['assets', ...featureFolders]), message: shellMessage },
          ],
        },
      ],
    },
  },
);
