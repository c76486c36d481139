# What a Windows user downloads, made on Linux from the cross build:
#   kestran-<version>-setup.exe   per-user NSIS installer (packaging/windows/kestran.nsi)
#   kestran-<version>-win64.zip   the same files, for people who don't install
# Both hold kestran.exe, Microsoft's x64 WebView2Loader.dll from the SDK
# package, LICENSE.txt (with Windows line ends) and THIRD-PARTY-NOTICES.txt.
# Where a certificate is given, kestran.exe (also the one in the build
# folder), the uninstaller and setup.exe are signed (packaging/windows/sign.sh). The target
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
  "@noble/hashes: LICENSE" "${CMAKE_SOURCE_DIR}/node_modules/@noble/hashes/LICENSE"
  "mingw-w64 (Debian's copyright file)" "/usr/share/doc/mingw-w64-x86-64-dev/copyright")
set(notice_files "")
foreach(part IN LISTS notice_parts)
  if(EXISTS "${part}")
    list(APPEND notice_files "${part}")
  endif()
endforeach()

# The release's signing certificate, from the environment of the build (see
# packaging/windows/sign.sh); without one the files are built unsigned.
set(sign_variables KESTRAN_SIGN_PKCS12 KESTRAN_SIGN_CERT KESTRAN_SIGN_KEY
    KESTRAN_SIGN_PKCS11_MODULE KESTRAN_SIGN_PKCS11_ENGINE KESTRAN_SIGN_PKCS11_CERT
    KESTRAN_SIGN_PASSWORD_FILE KESTRAN_SIGN_TIMESTAMP_URL KESTRAN_SIGN_CAFILE)
set(sign_environment "")
foreach(variable IN LISTS sign_variables)
  if(DEFINED ENV{${variable}})
    list(APPEND sign_environment "${variable}=$ENV{${variable}}")
  endif()
endforeach()
if(sign_environment STREQUAL "")
  message(STATUS "Windows packages: no signing certificate given; kestran.exe, "
          "the uninstaller and setup.exe are built unsigned")
else()
  # The kestran.exe in the build folder is signed as soon as it is linked,
  # so that no copy of it a user may be given is unsigned; the packages
  # take the signed file (sign.sh leaves a signed file as it is).
  add_custom_command(TARGET kestran POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E env ${sign_environment}
            "${CMAKE_SOURCE_DIR}/packaging/windows/sign.sh" $<TARGET_FILE:kestran>
    VERBATIM)
endif()

# The project's page, in the uninstall entry.
set(KESTRAN_PROJECT_URL "https://kestran.app")
# The installer's pictures, one set per display scale (100, 150, 200 %).
set(KESTRAN_INSTALLER_PICTURES "${CMAKE_BINARY_DIR}/installer-pictures")
set(pictures "")
foreach(scale 100 150 200)
  list(APPEND pictures "${KESTRAN_INSTALLER_PICTURES}/welcome-${scale}.bmp"
       "${KESTRAN_INSTALLER_PICTURES}/header-${scale}.bmp")
endforeach()
find_program(KESTRAN_BUILD_PYTHON python3 REQUIRED)
add_custom_command(
  OUTPUT ${pictures}
  COMMAND "${KESTRAN_BUILD_PYTHON}" "${CMAKE_SOURCE_DIR}/packaging/windows/installer_bitmaps.py"
          "${KESTRAN_ICON_FILE}" "${KESTRAN_INSTALLER_PICTURES}"
  DEPENDS kestran "${CMAKE_SOURCE_DIR}/packaging/windows/installer_bitmaps.py"
  COMMENT "Drawing the installer's pictures from the icon"
  VERBATIM)

# The installer's defines, but the staged folder and the output: the tests
# make installers of their own with them.
set(KESTRAN_NSIS_DEFINES
  "-DVERSION=${PROJECT_VERSION}" "-DICON=${KESTRAN_ICON_FILE}"
  "-DPICTURES=${KESTRAN_INSTALLER_PICTURES}"
  "-DPROJECT_URL=${KESTRAN_PROJECT_URL}")
set(KESTRAN_WINDOWS_STAGE "${stage}")

add_custom_command(
  OUTPUT "${KESTRAN_WINDOWS_INSTALLER}" "${KESTRAN_WINDOWS_ARCHIVE}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}"
  COMMAND "${CMAKE_COMMAND}" -E copy $<TARGET_FILE:kestran> "${stage}/kestran.exe"
  COMMAND "${CMAKE_COMMAND}" -E copy "${KESTRAN_WEBVIEW2_LOADER_DLL}"
          "${stage}/WebView2Loader.dll"
  COMMAND "${CMAKE_COMMAND}" "-DIN=${CMAKE_SOURCE_DIR}/LICENSE" "-DOUT=${stage}/LICENSE.txt"
          -P "${CMAKE_SOURCE_DIR}/packaging/windows/crlf_text.cmake"
  COMMAND "${CMAKE_COMMAND}" "-DOUT=${stage}/THIRD-PARTY-NOTICES.txt"
          "-DPARTS=${notice_parts}"
          -P "${CMAKE_SOURCE_DIR}/cmake/JoinNotices.cmake"
  COMMAND "${CMAKE_COMMAND}" -E env ${sign_environment}
          "${CMAKE_SOURCE_DIR}/packaging/windows/package.sh" "${stage}"
          "${KESTRAN_WINDOWS_INSTALLER}" "${CMAKE_SOURCE_DIR}/packaging/windows/kestran.nsi"
          "${KESTRAN_WEBVIEW2_LOADER_SHA256}" ${KESTRAN_NSIS_DEFINES}
  COMMAND "${CMAKE_COMMAND}" -E rm -f "${KESTRAN_WINDOWS_ARCHIVE}"
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${KESTRAN_WINDOWS_ARCHIVE}" --format=zip
          "${KESTRAN_WINDOWS_STAGE_NAME}"
  WORKING_DIRECTORY "${stage_root}"
  # The icon is made on the way to kestran.exe.
  DEPENDS kestran "${KESTRAN_WEBVIEW2_LOADER_DLL}" ${pictures}
          "${CMAKE_SOURCE_DIR}/LICENSE" ${notice_files}
          "${CMAKE_SOURCE_DIR}/packaging/windows/kestran.nsi"
          "${CMAKE_SOURCE_DIR}/packaging/windows/uninstall.nsi"
          "${CMAKE_SOURCE_DIR}/packaging/windows/common.nsh"
          "${CMAKE_SOURCE_DIR}/packaging/windows/crlf_text.cmake"
          "${CMAKE_SOURCE_DIR}/packaging/windows/package.sh"
          "${CMAKE_SOURCE_DIR}/packaging/windows/sign.sh"
          "${CMAKE_SOURCE_DIR}/packaging/windows/check_loader.sh"
          "${CMAKE_SOURCE_DIR}/cmake/JoinNotices.cmake"
  COMMENT "Making the Windows installer and the portable archive"
  VERBATIM)
add_custom_target(kestran_windows_packages ALL
  DEPENDS "${KESTRAN_WINDOWS_INSTALLER}" "${KESTRAN_WINDOWS_ARCHIVE}")
