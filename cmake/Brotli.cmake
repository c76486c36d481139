# The brotli libraries, as targets kestran_brotlidec (the asset store's
# decoder) and, for the cross build's unit tests, kestran_brotlienc.
#
# On the build machine they come from pkg-config. For Windows they are
# compiled from Debian's brotli source package, which scripts/install-deps
# unpacks into .deps/brotli (never committed).
if(CMAKE_CROSSCOMPILING)
  enable_language(C)
  set(KESTRAN_BROTLI_SOURCE_DIR "${CMAKE_SOURCE_DIR}/.deps/brotli"
      CACHE PATH "Unpacked brotli source (apt-get source brotli)")
  if(NOT EXISTS "${KESTRAN_BROTLI_SOURCE_DIR}/c/dec/decode.c")
    message(FATAL_ERROR "brotli's source is not at ${KESTRAN_BROTLI_SOURCE_DIR}; "
                        "scripts/install-deps fetches it")
  endif()
  set(_brotli_c "${KESTRAN_BROTLI_SOURCE_DIR}/c")
  file(GLOB _brotli_common "${_brotli_c}/common/*.c")
  file(GLOB _brotli_dec "${_brotli_c}/dec/*.c")
  file(GLOB _brotli_enc "${_brotli_c}/enc/*.c")
  add_library(kestran_brotlicommon STATIC ${_brotli_common})
  target_include_directories(kestran_brotlicommon SYSTEM PUBLIC "${_brotli_c}/include")
  add_library(kestran_brotlidec STATIC ${_brotli_dec})
  target_link_libraries(kestran_brotlidec PUBLIC kestran_brotlicommon)
  add_library(kestran_brotlienc STATIC EXCLUDE_FROM_ALL ${_brotli_enc})
  target_link_libraries(kestran_brotlienc PUBLIC kestran_brotlicommon)
else()
  pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
  add_library(kestran_brotlidec INTERFACE)
  target_link_libraries(kestran_brotlidec INTERFACE PkgConfig::BROTLIDEC)
endif()
