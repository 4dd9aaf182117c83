# The snapshot's collections and the legacy storage names of its parts have one source,
# settings/snapshot_keys.json: the host gets them through a generated header, the interface
# imports the file itself.
set(QELVO_SNAPSHOT_KEYS_FILE "${CMAKE_CURRENT_SOURCE_DIR}/settings/snapshot_keys.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QELVO_SNAPSHOT_KEYS_FILE}")
file(READ "${QELVO_SNAPSHOT_KEYS_FILE}" qelvo_snapshot_keys)

# Each name goes into a C++ string literal as it stands: only letters, digits and _ are taken.
function(qelvo_snapshot_name out)
  string(JSON name GET "${qelvo_snapshot_keys}" ${ARGN})
  if(NOT name MATCHES "^[A-Za-z0-9_]+$")
    message(FATAL_ERROR "settings/snapshot_keys.json: not a plain name: \"${name}\"")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

set(QELVO_COLLECTION_LINES "")
string(JSON QELVO_COLLECTION_COUNT LENGTH "${qelvo_snapshot_keys}" collections)
math(EXPR last "${QELVO_COLLECTION_COUNT} - 1")
foreach(i RANGE ${last})
  qelvo_snapshot_name(name collections ${i})
  string(APPEND QELVO_COLLECTION_LINES "    \"${name}\",\n")
endforeach()

set(QELVO_LEGACY_KEY_LINES "")
string(JSON QELVO_LEGACY_KEY_COUNT LENGTH "${qelvo_snapshot_keys}" legacyStorageKeys)
math(EXPR last "${QELVO_LEGACY_KEY_COUNT} - 1")
foreach(i RANGE ${last})
  qelvo_snapshot_name(key legacyStorageKeys ${i} 0)
  qelvo_snapshot_name(storage_name legacyStorageKeys ${i} 1)
  string(APPEND QELVO_LEGACY_KEY_LINES "    {\"${key}\", \"${storage_name}\"},\n")
endforeach()

configure_file(settings/snapshot_keys.h.in "${QELVO_GENERATED_DIR}/qelvo/snapshot_keys.h" @ONLY)
add_library(qelvo_snapshot_keys INTERFACE)
target_include_directories(qelvo_snapshot_keys INTERFACE "${QELVO_GENERATED_DIR}")
