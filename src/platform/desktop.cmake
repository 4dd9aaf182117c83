# The desktop layer: the GTK window and WebKit web view of the shell, and the process-level
# services of the start-up (single-instance guard, start-up thread, restart).
pkg_check_modules(QELVO_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

add_library(qelvo_desktop_process "${CMAKE_CURRENT_LIST_DIR}/desktop/instance_guard.cpp"
                                  "${CMAKE_CURRENT_LIST_DIR}/desktop/process.cpp")
target_include_directories(qelvo_desktop_process PUBLIC "${QELVO_SRC_DIR}")
target_link_libraries(qelvo_desktop_process PUBLIC Threads::Threads PRIVATE qelvo_warnings)

add_library(qelvo_desktop "${CMAKE_CURRENT_LIST_DIR}/desktop/desktop_shell.cpp")
target_include_directories(qelvo_desktop PUBLIC "${QELVO_SRC_DIR}")
target_link_libraries(qelvo_desktop PUBLIC qelvo_desktop_process
                                    PRIVATE PkgConfig::QELVO_WEBKIT qelvo_warnings)

qelvo_test(instance_guard_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/desktop/instance_guard_test.cpp"
           LIBS qelvo_desktop_process)

# The print step of the PDF export: WebKit printing to a PDF file, or the scripted test mode.
add_library(qelvo_desktop_print "${CMAKE_CURRENT_LIST_DIR}/desktop/print_to_pdf.cpp")
target_include_directories(qelvo_desktop_print PUBLIC "${QELVO_SRC_DIR}")
target_link_libraries(qelvo_desktop_print PUBLIC qelvo_pdf PRIVATE PkgConfig::QELVO_WEBKIT qelvo_warnings)
# The program reaches the print step through the desktop layer.
target_link_libraries(qelvo_desktop PUBLIC qelvo_desktop_print)

if(QELVO_BUILD_TESTS)
  # Needs a display and a real web view: run under its own X server.
  add_executable(print_to_pdf_test "${CMAKE_CURRENT_LIST_DIR}/desktop/print_to_pdf_test.cpp")
  target_link_libraries(print_to_pdf_test PRIVATE qelvo_desktop_print PkgConfig::QELVO_WEBKIT
                                                  GTest::gtest GTest::gtest_main qelvo_warnings)
  add_test(NAME print_to_pdf_test
           COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:print_to_pdf_test>
                   --gtest_brief=1)
  set_tests_properties(print_to_pdf_test PROPERTIES LABELS "host" TIMEOUT 180
                       ENVIRONMENT "NO_AT_BRIDGE=1")
endif()

# The native open and save dialogs: GTK's file chooser, or the scripted test mode.
add_library(qelvo_desktop_dialogs "${CMAKE_CURRENT_LIST_DIR}/desktop_dialogs.cpp")
target_include_directories(qelvo_desktop_dialogs PUBLIC "${QELVO_SRC_DIR}")
target_link_libraries(qelvo_desktop_dialogs PUBLIC qelvo_file_commands qelvo_desktop
                                            PRIVATE PkgConfig::QELVO_WEBKIT qelvo_warnings)
