# What a Windows user downloads, made on Linux from the cross build:
#   kestran-<version>-setup.exe   per-user NSIS installer (packaging/windows/kestran.nsi)
#   kestran-<version>-win64.zip   the same files, for people who don't install
# Both hold kestran.exe, Microsoft's x64 WebView2Loader.dll from the SDK
# package, LICENSE.txt and THIRD-PARTY-NOTICES.txt. The target
# kestran_windows_packages makes both (it is part of the default build).
find_program(KESTRAN_MAKENSIS makensis REQUIRED)

set(KESTRAN_WINDOWS_INSTALLER
    "${CMAKE_BINARY_DIR}/kestran-${PROJECT_VERSION}-setup.exe")
set(KESTRAN_WINDOWS_ARCHIVE
    "${CMAKE_BINARY_DIR}/kestran-${PROJECT_VERSION}-win64.zip")
# The archive unpacks into one folder of this name.
set(KESTRAN_WINDOWS_STAGE_NAME "Kestran")
set(stage_root "${CMAKE_BINARY_DIR}/windows-package")
set(stage "${stage_root}/${KESTRAN_WINDOWS_STAGE_NAME}")
file(MAKE_DIRECTORY "${stage_root}")  # the commands below run in it

# The notices: the project's list, then each licence text in full.
set(notices_head "${CMAKE_BINARY_DIR}/third-party-notices-head.txt")
configure_file("${CMAKE_SOURCE_DIR}/packaging/windows/THIRD-PARTY-NOTICES.txt"
               "${notices_head}" @ONLY)
set(notice_parts
  "${notices_head}"
  "Microsoft.Web.WebView2 (WebView2Loader.dll): LICENSE.txt" "${KESTRAN_WEBVIEW2_LICENSE}"
  "Microsoft.Web.WebView2: NOTICE.txt" "${KESTRAN_WEBVIEW2_NOTICE}"
  "Brotli: LICENSE" "${CMAKE_SOURCE_DIR}/.deps/brotli/LICENSE"
  "mingw-w64 (Debian's copyright file)" "/usr/share/doc/mingw-w64-x86-64-dev/copyright")
set(notice_files "")
foreach(part IN LISTS notice_parts)
  if(EXISTS "${part}")
    list(APPEND notice_files "${part}")
  endif()
endforeach()

add_custom_command(
  OUTPUT "${KESTRAN_WINDOWS_INSTALLER}" "${KESTRAN_WINDOWS_ARCHIVE}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}"
  COMMAND "${CMAKE_COMMAND}" -E copy $<TARGET_FILE:kestran> "${stage}/kestran.exe"
  COMMAND "${CMAKE_COMMAND}" -E copy "${KESTRAN_WEBVIEW2_LOADER_DLL}"
          "${stage}/WebView2Loader.dll"
  COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_SOURCE_DIR}/LICENSE" "${stage}/LICENSE.txt"
  COMMAND "${CMAKE_COMMAND}" "-DOUT=${stage}/THIRD-PARTY-NOTICES.txt"
          "-DPARTS=${notice_parts}"
          -P "${CMAKE_SOURCE_DIR}/cmake/JoinNotices.cmake"
  COMMAND "${KESTRAN_MAKENSIS}" -V2 -NOCD
          "-DVERSION=${PROJECT_VERSION}" "-DSTAGE=${stage}"
          "-DICON=${KESTRAN_ICON_FILE}" "-DOUTFILE=${KESTRAN_WINDOWS_INSTALLER}"
          "${CMAKE_SOURCE_DIR}/packaging/windows/kestran.nsi"
  COMMAND "${CMAKE_COMMAND}" -E rm -f "${KESTRAN_WINDOWS_ARCHIVE}"
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${KESTRAN_WINDOWS_ARCHIVE}" --format=zip
          "${KESTRAN_WINDOWS_STAGE_NAME}"
  WORKING_DIRECTORY "${stage_root}"
  # The icon is made on the way to kestran.exe.
  DEPENDS kestran "${KESTRAN_WEBVIEW2_LOADER_DLL}"
          "${CMAKE_SOURCE_DIR}/LICENSE" ${notice_files}
          "${CMAKE_SOURCE_DIR}/packaging/windows/kestran.nsi"
          "${CMAKE_SOURCE_DIR}/cmake/JoinNotices.cmake"
  COMMENT "Making the Windows installer and the portable archive"
  VERBATIM)
add_custom_target(kestran_windows_packages ALL
  DEPENDS "${KESTRAN_WINDOWS_INSTALLER}" "${KESTRAN_WINDOWS_ARCHIVE}")
