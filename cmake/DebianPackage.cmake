# `cpack` makes the Debian package kestran_<version>_<arch>.deb from what
# DesktopInstall.cmake installs, under /usr. Its dependencies are worked out by
# dpkg-shlibdeps from the shared libraries the program links, so they follow
# whatever the build machine's libraries need rather than a hand-kept list.

# Files Debian asks every package to carry: the copyright, the changelog and
# a manual page, the last two compressed without a time stamp so that rebuilds
# are identical.
set(KESTRAN_GZIPPED)
foreach(name changelog kestran.1)
  set(gzipped "${CMAKE_BINARY_DIR}/packaging/${name}.gz")
  add_custom_command(
    OUTPUT "${gzipped}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging"
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" "${KESTRAN_LINUX_DATA}/${name}"
            "${gzipped}"
    DEPENDS "${KESTRAN_LINUX_DATA}/${name}"
    VERBATIM)
  list(APPEND KESTRAN_GZIPPED "${gzipped}")
endforeach()
add_custom_target(kestran_package_docs ALL DEPENDS ${KESTRAN_GZIPPED})
install(FILES "${KESTRAN_LINUX_DATA}/copyright"
              "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${CMAKE_BINARY_DIR}/packaging/kestran.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestran)
set(CPACK_PACKAGE_VENDOR "The Kestran developers")
set(CPACK_PACKAGE_CONTACT "The Kestran developers <maintainers@kestran.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop wallet for Monero (XMR)")
# Lines of the long description as they appear in the package's control file.
set(CPACK_PACKAGE_DESCRIPTION [=[
Kestran is a thin desktop client for a remote Monero wallet service.
It creates wallets (with a 25-word seed to write down and verify) and
restores them from a seed, shows the balance, its US-dollar value and
the transactions, sends XMR at three priorities, receives with a QR
code, swaps other coins into XMR and locks the wallet on request.
.
The session token is kept in the desktop's secret service.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestran.app")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# A package is only ever the release build: one built against another wallet
# service (the development one, say) would send users' wallets there.
set(KESTRAN_PACKAGE_CHECK "${CMAKE_BINARY_DIR}/packaging/ReleaseCheck.cmake")
file(WRITE "${KESTRAN_PACKAGE_CHECK}"
"if(NOT \"${KESTRAN_API_BASE}\" STREQUAL \"${KESTRAN_RELEASE_API_BASE}\")
  message(FATAL_ERROR \"This build talks to ${KESTRAN_API_BASE}; packages are \"
          \"built with the release wallet service ${KESTRAN_RELEASE_API_BASE}. \"
          \"Configure a separate build without KESTRAN_API_BASE.\")
endif()
")
set(CPACK_PROJECT_CONFIG_FILE "${KESTRAN_PACKAGE_CHECK}")

include(CPack)
