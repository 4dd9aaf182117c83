# The interface build: npm packages in sync with the lock file, then Vite into build/ui-dist/.
set(QELVO_UI_DIR "${CMAKE_CURRENT_SOURCE_DIR}/ui")
set(QELVO_UI_DIST "${CMAKE_CURRENT_BINARY_DIR}/ui-dist")
find_program(QELVO_NODE node REQUIRED)

set(QELVO_NPM_STAMP "${CMAKE_CURRENT_BINARY_DIR}/npm-sync.stamp")
add_custom_command(
  OUTPUT "${QELVO_NPM_STAMP}"
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/scripts/npm-sync" "${QELVO_UI_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${QELVO_NPM_STAMP}"
  DEPENDS "${QELVO_UI_DIR}/package.json" "${QELVO_UI_DIR}/package-lock.json"
  COMMENT "Installing the interface's npm packages"
  VERBATIM)

# Every interface source outside node_modules and dist.
file(GLOB qelvo_ui_children LIST_DIRECTORIES true "${QELVO_UI_DIR}/*")
set(QELVO_UI_SOURCES "${QELVO_UI_DIR}/vite.config.ts" "${QELVO_UI_DIR}/tsconfig.json")
foreach(child ${qelvo_ui_children})
  get_filename_component(name "${child}" NAME)
  if(IS_DIRECTORY "${child}" AND NOT name STREQUAL "node_modules" AND NOT name STREQUAL "dist")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${child}/*")
    list(APPEND QELVO_UI_SOURCES ${files})
  endif()
endforeach()

set(QELVO_UI_STAMP "${CMAKE_CURRENT_BINARY_DIR}/ui-build.stamp")
add_custom_command(
  OUTPUT "${QELVO_UI_STAMP}"
  COMMAND "${CMAKE_COMMAND}" -E env "QELVO_SETTINGS_FILE=${QELVO_GENERATED_DIR}/ui-settings.json"
          "QELVO_UI_OUT_DIR=${QELVO_UI_DIST}" "${QELVO_NODE}"
          "${QELVO_UI_DIR}/node_modules/vite/bin/vite.js" build --logLevel warn
  COMMAND "${CMAKE_COMMAND}" -E touch "${QELVO_UI_STAMP}"
  DEPENDS "${QELVO_NPM_STAMP}" ${QELVO_UI_SOURCES} "${QELVO_GENERATED_DIR}/ui-settings.json"
          "${QELVO_SNAPSHOT_KEYS_FILE}"
  WORKING_DIRECTORY "${QELVO_UI_DIR}"
  COMMENT "Building the interface"
  VERBATIM)
add_custom_target(qelvo_ui ALL DEPENDS "${QELVO_UI_STAMP}")

if(QELVO_BUILD_TESTS)
  # Interface tests (Vitest), once per time zone where dates matter. Each run takes two workers and
  # tells ctest so (PROCESSORS): three runs with a worker per core each, beside the browser
  # tests, overloaded the machine until waits of the browser tests ran out.
  foreach(tz UTC Asia/Damascus America/New_York)
    string(REPLACE "/" "_" tzname "${tz}")
    add_test(NAME ui_vitest_${tzname}
             COMMAND "${CMAKE_COMMAND}" -E env "TZ=${tz}"
                     "QELVO_SETTINGS_FILE=${QELVO_GENERATED_DIR}/ui-settings.json"
                     "${QELVO_NODE}" "${QELVO_UI_DIR}/node_modules/vitest/vitest.mjs" run
                     --reporter=default --silent=passed-only --maxWorkers=2
             WORKING_DIRECTORY "${QELVO_UI_DIR}")
    set_tests_properties(ui_vitest_${tzname} PROPERTIES LABELS "ui" TIMEOUT 900 PROCESSORS 2)
  endforeach()
  add_test(NAME ui_typecheck
           COMMAND "${QELVO_NODE}" "${QELVO_UI_DIR}/node_modules/typescript/bin/tsc" --noEmit -p .
           WORKING_DIRECTORY "${QELVO_UI_DIR}")
  set_tests_properties(ui_typecheck PROPERTIES LABELS "ui" TIMEOUT 600)

  # Lint and formatting of the interface and its browser tests; a warning fails too.
  add_test(NAME ui_lint
           COMMAND "${QELVO_NODE}" "${QELVO_UI_DIR}/node_modules/eslint/bin/eslint.js"
                   --max-warnings 0 . ../tests/e2e/browser
           WORKING_DIRECTORY "${QELVO_UI_DIR}")
  add_test(NAME ui_format
           COMMAND "${QELVO_NODE}" "${QELVO_UI_DIR}/node_modules/prettier/bin/prettier.cjs"
                   --check . ../tests/e2e/browser/*.mjs
           WORKING_DIRECTORY "${QELVO_UI_DIR}")
  set_tests_properties(ui_lint ui_format PROPERTIES LABELS "ui" TIMEOUT 600)

  # Browser end-to-end tests: the built interface in Chromium, on Playwright's test runner;
  # screenshots, traces of failures and the report in the build folder.
  add_test(NAME ui_e2e_browser
           COMMAND "${CMAKE_COMMAND}" -E env "QELVO_E2E_OUTPUT=${CMAKE_CURRENT_BINARY_DIR}/e2e-browser"
                   "QELVO_UI_DIST=${QELVO_UI_DIST}"
                   "QELVO_SETTINGS_FILE=${QELVO_GENERATED_DIR}/ui-settings.json"
                   "${QELVO_NODE}" "${QELVO_UI_DIR}/node_modules/@playwright/test/cli.js" test
                   --config "${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/browser/playwright.config.mjs")
  # Two test workers, each a browser with its renderer.
  set_tests_properties(ui_e2e_browser PROPERTIES LABELS "e2e" TIMEOUT 600 PROCESSORS 4
                       REQUIRED_FILES "${QELVO_UI_DIST}/index.html")
endif()
