# Installs the desktop entry with the exec line of the prefix it is installed into (run by
# `cmake --install`; QELVO_ENTRY_TEMPLATE, QELVO_ENTRY_NAME and QELVO_PROGRAM_NAME are set before).
# The path is quoted when it holds a character the exec line reserves, and escaped as the desktop
# entry format asks: first for the quoting, then for the string value.
set(program "${CMAKE_INSTALL_PREFIX}/bin/${QELVO_PROGRAM_NAME}")
if(program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "The install prefix holds a control character: ${CMAKE_INSTALL_PREFIX}")
endif()
set(exec "${program}")
if(exec MATCHES "[] \"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
file(READ "${QELVO_ENTRY_TEMPLATE}" entry)
string(REPLACE "@QELVO_EXEC@" "${exec}" entry "${entry}")
get_filename_component(folder "${QELVO_ENTRY_TEMPLATE}" DIRECTORY)
file(WRITE "${folder}/install/${QELVO_ENTRY_NAME}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${folder}/install/${QELVO_ENTRY_NAME}")
