# The embedded asset table (generated from the interface build) and the program itself.
set(QELVO_SHELL_SCRIPTS
    "${QELVO_SRC_DIR}/platform/page/bridge.js"
    "${QELVO_SRC_DIR}/platform/page/window_events.js"
    "${QELVO_SRC_DIR}/platform/page/freeze.js")
set(QELVO_EMBEDDED_CPP "${QELVO_GENERATED_DIR}/embedded_assets.cpp")
add_custom_command(
  OUTPUT "${QELVO_EMBEDDED_CPP}"
  COMMAND embed-assets "${QELVO_UI_DIST}" "${QELVO_EMBEDDED_CPP}" ${QELVO_SHELL_SCRIPTS}
  DEPENDS embed-assets "${QELVO_UI_STAMP}" ${QELVO_SHELL_SCRIPTS}
  COMMENT "Embedding the interface files"
  VERBATIM)
add_library(qelvo_embedded STATIC "${QELVO_EMBEDDED_CPP}")
target_link_libraries(qelvo_embedded PUBLIC qelvo_lib)

add_executable(qelvora "${QELVO_SRC_DIR}/lib/main.cpp")
target_link_libraries(qelvora PRIVATE qelvo_lib qelvo_embedded qelvo_warnings)
if(TARGET qelvo_platform)
  target_link_libraries(qelvora PRIVATE qelvo_platform)
endif()

install(TARGETS qelvora RUNTIME DESTINATION bin)
install(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/resources/help/" DESTINATION bin/resources/help)

if(QELVO_BUILD_TESTS)
  # The served files against the built ones, byte for byte.
  add_executable(embedded_assets_test "${QELVO_SRC_DIR}/lib/embedded_assets_test.cpp")
  pkg_check_modules(SODIUM_FOR_TESTS REQUIRED IMPORTED_TARGET libsodium)
  target_link_libraries(embedded_assets_test PRIVATE qelvo_lib qelvo_embedded PkgConfig::SODIUM_FOR_TESTS GTest::gtest
                                                     GTest::gtest_main qelvo_warnings)
  add_test(NAME embedded_assets_test COMMAND embedded_assets_test --gtest_brief=1)
  set_tests_properties(embedded_assets_test PROPERTIES LABELS "host" ENVIRONMENT
                       "QELVO_UI_DIST=${QELVO_UI_DIST};QELVO_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
endif()
