# When the program is cross-built, its build tools (asset packer, icon
# decoder, icon resource writer) still have to run on the build machine. They
# are built from this same source tree as a second, native project in
# <build>/native-tools, with the build machine's compiler, and imported here
# under their usual target names so that the custom commands that call them
# stay the same for both kinds of build.
include(ExternalProject)

set(KESTRAN_NATIVE_TOOLS_DIR "${CMAKE_BINARY_DIR}/native-tools")
set(_native_tools
    "pack_assets:tools/pack_assets/pack_assets"
    "kestran_icon_pixels:tools/icon_pixels/kestran_icon_pixels"
    "kestran_icon_resources:tools/icon_resources/kestran_icon_resources"
    # The core's answers, which the web view tests compare the program's with.
    "kestran-answer:tools/answer/kestran-answer")
set(_native_targets "")
set(_native_files "")
foreach(entry IN LISTS _native_tools)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 path)
  list(APPEND _native_targets ${name})
  list(APPEND _native_files "${KESTRAN_NATIVE_TOOLS_DIR}/${path}")
endforeach()

ExternalProject_Add(kestran_native_tools
  SOURCE_DIR "${CMAKE_SOURCE_DIR}"
  BINARY_DIR "${KESTRAN_NATIVE_TOOLS_DIR}"
  # The page settings too: kestran-answer answers from a page packed with them,
  # and tests compare its answers with the program's.
  CMAKE_ARGS -DKESTRAN_TOOLS_ONLY=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release
             "-DKESTRAN_API_BASE=${KESTRAN_API_BASE}"
             "-DKESTRAN_QR_BASE=${KESTRAN_QR_BASE}"
             "-DKESTRAN_ICON_CDN=${KESTRAN_ICON_CDN}"
             "-DKESTRAN_FONT_CSS_BASE=${KESTRAN_FONT_CSS_BASE}"
             "-DKESTRAN_FONT_FILES_BASE=${KESTRAN_FONT_FILES_BASE}"
             "-DKESTRAN_PRIVATE_PAGE=${KESTRAN_PRIVATE_PAGE}"
  BUILD_COMMAND ${CMAKE_COMMAND} --build . --target ${_native_targets}
  INSTALL_COMMAND ""
  # The tools' own sources may have changed; the native build decides.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${_native_files})

foreach(name file IN ZIP_LISTS _native_targets _native_files)
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${file}")
  add_dependencies(${name} kestran_native_tools)
endforeach()
