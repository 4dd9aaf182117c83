# The installed edition's files for the desktop: the program's icon (one drawing, rendered to PNG
# here), its desktop entry and its software-centre metadata, and where `cmake --install` puts them
# beside bin/qelvora. scripts/package packs the same install step, with install.sh at the top.
set(QELVO_DESKTOP_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources/desktop")
set(QELVO_DESKTOP_OUT "${CMAKE_CURRENT_BINARY_DIR}/desktop")
find_program(QELVO_RSVG_CONVERT rsvg-convert REQUIRED)

# The usual sizes of the hicolor theme; the window takes the ones up to 256.
set(QELVO_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(QELVO_WINDOW_ICON_SIZES 16 22 24 32 48 64 128 256)
set(qelvo_icon_pngs "")
set(qelvo_window_icon_pngs "")
foreach(size ${QELVO_ICON_SIZES})
  set(png "${QELVO_DESKTOP_OUT}/icons/${size}.png")
  add_custom_command(
    OUTPUT "${png}"
    COMMAND "${QELVO_RSVG_CONVERT}" --width ${size} --height ${size} --format png
            --output "${png}" "${QELVO_DESKTOP_DIR}/icon.svg"
    DEPENDS "${QELVO_DESKTOP_DIR}/icon.svg"
    COMMENT "Drawing the program's icon at ${size} px"
    VERBATIM)
  list(APPEND qelvo_icon_pngs "${png}")
  if(size IN_LIST QELVO_WINDOW_ICON_SIZES)
    list(APPEND qelvo_window_icon_pngs "${png}")
  endif()
endforeach()

# The window's icon travels inside the program, so that it shows wherever the program runs from.
set(QELVO_WINDOW_ICONS_CPP "${QELVO_GENERATED_DIR}/window_icons.cpp")
add_custom_command(
  OUTPUT "${QELVO_WINDOW_ICONS_CPP}"
  COMMAND "${CMAKE_COMMAND}" -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_icons.cmake"
          "${QELVO_WINDOW_ICONS_CPP}" ${qelvo_window_icon_pngs}
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_icons.cmake" ${qelvo_window_icon_pngs}
  COMMENT "Embedding the window's icon"
  VERBATIM)
target_sources(qelvo_embedded PRIVATE "${QELVO_WINDOW_ICONS_CPP}")

# The metadata and install.sh know the build's settings; the desktop entry's exec line is written
# when it is installed, when the prefix is known.
set(QELVO_PROGRAM_NAME qelvora)  # the executable of program.cmake
get_filename_component(QELVO_SITE_FOLDER "${QELVO_UPDATE_PATH}" DIRECTORY)
configure_file("${QELVO_DESKTOP_DIR}/metainfo.xml.in"
               "${QELVO_DESKTOP_OUT}/${QELVO_IDENTIFIER}.metainfo.xml" @ONLY)
set(QELVO_EXEC "@QELVO_EXEC@")  # kept for the install step
configure_file("${QELVO_DESKTOP_DIR}/entry.desktop.in" "${QELVO_DESKTOP_OUT}/entry.desktop.in"
               @ONLY)
configure_file("${QELVO_DESKTOP_DIR}/install.sh" "${QELVO_DESKTOP_OUT}/install.sh" @ONLY)
add_custom_target(qelvo_desktop_files ALL DEPENDS ${qelvo_icon_pngs})

install(FILES "${QELVO_DESKTOP_DIR}/icon.svg" DESTINATION share/icons/hicolor/scalable/apps
        RENAME "${QELVO_IDENTIFIER}.svg")
foreach(size ${QELVO_ICON_SIZES})
  install(FILES "${QELVO_DESKTOP_OUT}/icons/${size}.png"
          DESTINATION "share/icons/hicolor/${size}x${size}/apps" RENAME "${QELVO_IDENTIFIER}.png")
endforeach()
install(FILES "${QELVO_DESKTOP_OUT}/${QELVO_IDENTIFIER}.metainfo.xml" DESTINATION share/metainfo)
install(CODE "set(QELVO_ENTRY_TEMPLATE \"${QELVO_DESKTOP_OUT}/entry.desktop.in\")
set(QELVO_ENTRY_NAME \"${QELVO_IDENTIFIER}.desktop\")
set(QELVO_PROGRAM_NAME \"${QELVO_PROGRAM_NAME}\")")
install(SCRIPT "${CMAKE_CURRENT_SOURCE_DIR}/cmake/install_desktop_entry.cmake")
# Only in the package: at the top of a system prefix it would be out of place.
install(PROGRAMS "${QELVO_DESKTOP_OUT}/install.sh" DESTINATION . COMPONENT package
        EXCLUDE_FROM_ALL)
