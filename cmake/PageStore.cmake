# Included from the top-level CMakeLists.txt after the core.
# kestran_assets: the page of this build, joined from its sources under page/
# and staged with the hash that checks addresses (and, for the private page,
# its font, icons and QR encoder), packed with the page settings. Any change
# under page/ repacks it.
file(GLOB_RECURSE KESTRAN_PAGE_SOURCES CONFIGURE_DEPENDS
     "${CMAKE_SOURCE_DIR}/page/*")
include(PrivatePage)
set(KESTRAN_STORE_SOURCE "${CMAKE_BINARY_DIR}/page_store/embedded_assets_data.cpp")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/page_store")
add_custom_command(
  OUTPUT "${KESTRAN_STORE_SOURCE}"
  COMMAND pack_assets "${KESTRAN_PAGE_DIR}" "${KESTRAN_STORE_SOURCE}"
          "${CMAKE_BINARY_DIR}/page" ${KESTRAN_PAGE_SETTINGS}
  DEPENDS pack_assets ${KESTRAN_PAGE_DEPENDS}
  COMMENT "Packing the page into the asset store"
  VERBATIM)
add_library(kestran_assets STATIC "${KESTRAN_STORE_SOURCE}")
target_link_libraries(kestran_assets PUBLIC kestran_core)
kestran_warnings(kestran_assets)
