# The private page: dist/ together with the web font, the coin icons and the QR
# encoder, taken from npm packages pinned by package-lock.json and staged into
# one page directory that the packer packs instead of dist/. Sets
# KESTRAN_PAGE_DIR and KESTRAN_PAGE_DEPENDS for the packing step.
set(KESTRAN_NPM_DIR "${CMAKE_SOURCE_DIR}/node_modules")
set(private_packages "@fontsource/inter" "cryptocurrency-icons" "qrcode-generator")
set(private_manifests "")
foreach(package IN LISTS private_packages)
  set(manifest "${KESTRAN_NPM_DIR}/${package}/package.json")
  if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "KESTRAN_PRIVATE_PAGE needs the npm package ${package}: "
                        "run `npm ci` in ${CMAKE_SOURCE_DIR}")
  endif()
  list(APPEND private_manifests "${manifest}")
endforeach()

set(KESTRAN_PAGE_DIR "${CMAKE_BINARY_DIR}/private-page")
set(stamp "${CMAKE_BINARY_DIR}/private-page.stamp")
add_custom_command(
  OUTPUT "${stamp}"
  COMMAND ${CMAKE_COMMAND} "-DDIST=${CMAKE_SOURCE_DIR}/dist" "-DNPM=${KESTRAN_NPM_DIR}"
          "-DOUT=${KESTRAN_PAGE_DIR}" -P "${CMAKE_SOURCE_DIR}/cmake/StagePrivatePage.cmake"
  COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
  DEPENDS ${KESTRAN_DIST_FILES} ${private_manifests}
          "${CMAKE_SOURCE_DIR}/cmake/StagePrivatePage.cmake"
  COMMENT "Staging the private page (font, coin icons, QR encoder)"
  VERBATIM)
set(KESTRAN_PAGE_DEPENDS "${stamp}")
