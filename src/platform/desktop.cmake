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
