# What `cmake --install` puts on a Linux system: the program, its desktop
# entry, its software-centre metadata and its icon in the hicolor theme at
# every size launchers ask for. The desktop entry, the metadata and the icon
# share the application identifier, which is also the window's class, so
# launchers can match the running window to its entry.
include(GNUInstallDirs)
# Folders readable by all whatever the installing user's umask, as packages
# need them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(KESTRAN_LINUX_DATA "${CMAKE_SOURCE_DIR}/packaging/linux")

install(TARGETS kestran RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The web-view module, in the program's private library folder, where the
# program looks for it (src/platform/linux/CMakeLists.txt).
install(TARGETS kestran_webview LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/kestran")
# The entry and the metadata carry the identity of cmake/Identity.cmake and
# are named after the identifier, as desktops expect.
set(KESTRAN_DESKTOP_ENTRY "${CMAKE_BINARY_DIR}/packaging/${KESTRAN_APP_ID}.desktop")
set(KESTRAN_METAINFO "${CMAKE_BINARY_DIR}/packaging/${KESTRAN_APP_ID}.metainfo.xml")
configure_file("${KESTRAN_LINUX_DATA}/kestran.desktop.in" "${KESTRAN_DESKTOP_ENTRY}" @ONLY)
configure_file("${KESTRAN_LINUX_DATA}/kestran.metainfo.xml.in" "${KESTRAN_METAINFO}" @ONLY)
install(FILES "${KESTRAN_DESKTOP_ENTRY}"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${KESTRAN_METAINFO}"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The icon at each theme size, resized from the one source picture when the
# program is built.
set(KESTRAN_ICON_SIDES 16 32 48 64 128 256 512)
set(icon_arguments)
set(icon_files)
foreach(side IN LISTS KESTRAN_ICON_SIDES)
  set(icon "${CMAKE_BINARY_DIR}/icons/${side}x${side}/${KESTRAN_APP_ID}.png")
  list(APPEND icon_arguments ${side} "${icon}")
  list(APPEND icon_files "${icon}")
  install(FILES "${icon}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps")
endforeach()
set(icon_folders ${icon_files})
list(TRANSFORM icon_folders REPLACE "/[^/]*$" "")
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_folders}
  COMMAND kestran_icon_sizes "${CMAKE_SOURCE_DIR}/icons/icon.png" ${icon_arguments}
  DEPENDS kestran_icon_sizes "${CMAKE_SOURCE_DIR}/icons/icon.png"
  COMMENT "Resizing the icon for the icon theme"
  VERBATIM)
add_custom_target(kestran_theme_icons ALL DEPENDS ${icon_files})
