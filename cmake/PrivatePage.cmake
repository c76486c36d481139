# The page of the build: its sources (page/, KESTRAN_PAGE_SOURCES) joined and
# staged into one page directory, which the packer packs, with the Keccak-256
# hash (Monero address checks)
# appended to the page script in every build; a private page
# (KESTRAN_PRIVATE_PAGE) also gets the web font, the coin icons and the QR
# encoder. Everything comes from npm packages pinned by package-lock.json. Sets
# KESTRAN_PAGE_DIR and KESTRAN_PAGE_DEPENDS for the packing step.
set(KESTRAN_NPM_DIR "${CMAKE_SOURCE_DIR}/node_modules")
set(page_packages "@noble/hashes")
if(KESTRAN_PRIVATE_PAGE)
  list(APPEND page_packages "@fontsource/inter" "cryptocurrency-icons" "qrcode-generator")
  set(staged_extras "font, coin icons, QR encoder, ")
  set(staged_private ON)
else()
  set(staged_extras "")
  set(staged_private OFF)
endif()
set(page_manifests "")
foreach(package IN LISTS page_packages)
  set(manifest "${KESTRAN_NPM_DIR}/${package}/package.json")
  if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "The page needs the npm package ${package}: "
                        "run `npm ci` in ${CMAKE_SOURCE_DIR}")
  endif()
  list(APPEND page_manifests "${manifest}")
endforeach()

set(KESTRAN_PAGE_DIR "${CMAKE_BINARY_DIR}/private-page")
set(stamp "${CMAKE_BINARY_DIR}/private-page.stamp")
add_custom_command(
  OUTPUT "${stamp}"
  COMMAND ${CMAKE_COMMAND} "-DPAGE=${CMAKE_SOURCE_DIR}/page" "-DNPM=${KESTRAN_NPM_DIR}"
          "-DOUT=${KESTRAN_PAGE_DIR}" "-DPRIVATE=${staged_private}"
          -P "${CMAKE_SOURCE_DIR}/cmake/StagePrivatePage.cmake"
  COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
  DEPENDS ${KESTRAN_PAGE_SOURCES} ${page_manifests}
          "${CMAKE_SOURCE_DIR}/cmake/StagePrivatePage.cmake"
          "${CMAKE_SOURCE_DIR}/cmake/JoinPage.cmake"
  COMMENT "Staging the page (${staged_extras}Keccak-256)"
  VERBATIM)
set(KESTRAN_PAGE_DEPENDS "${stamp}")
