# Microsoft's WebView2 SDK, as scripts/install-deps fetched it from NuGet into
# .deps/nuget (the version is pinned in deps/webview2/WebView2Sdk.csproj).
#   kestran_webview2_sdk          interface target: WebView2.h on the include path
#   KESTRAN_WEBVIEW2_VERSION      the package's version
#   KESTRAN_WEBVIEW2_LOADER_DLL   Microsoft's x64 WebView2Loader.dll
#   KESTRAN_WEBVIEW2_LOADER_SHA256  its SHA-256 as pinned with the version
#   KESTRAN_WEBVIEW2_LICENSE      the package's licence and notices files
set(KESTRAN_WEBVIEW2_PROJECT "${CMAKE_SOURCE_DIR}/deps/webview2/WebView2Sdk.csproj")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTRAN_WEBVIEW2_PROJECT}")
# Reads the pinned property <name> of the project file into `out`.
function(kestran_webview2_pin name out)
  file(STRINGS "${KESTRAN_WEBVIEW2_PROJECT}" line REGEX "<${name}>.*</${name}>")
  string(REGEX REPLACE ".*<${name}>(.*)</${name}>.*" "\\1" value "${line}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
kestran_webview2_pin(WebView2Version KESTRAN_WEBVIEW2_VERSION)
kestran_webview2_pin(WebView2LoaderSha256 KESTRAN_WEBVIEW2_LOADER_SHA256)
set(KESTRAN_WEBVIEW2_DIR
    "${CMAKE_SOURCE_DIR}/.deps/nuget/microsoft.web.webview2/${KESTRAN_WEBVIEW2_VERSION}")
if(NOT EXISTS "${KESTRAN_WEBVIEW2_DIR}/build/native/include/WebView2.h")
  message(FATAL_ERROR "Microsoft.Web.WebView2 ${KESTRAN_WEBVIEW2_VERSION} is not in "
          "${KESTRAN_WEBVIEW2_DIR}: run scripts/install-deps, which fetches it with "
          "'dotnet restore'.")
endif()
set(KESTRAN_WEBVIEW2_LOADER_DLL "${KESTRAN_WEBVIEW2_DIR}/build/native/x64/WebView2Loader.dll")
file(SHA256 "${KESTRAN_WEBVIEW2_LOADER_DLL}" loader_sha256)
if(NOT loader_sha256 STREQUAL KESTRAN_WEBVIEW2_LOADER_SHA256)
  message(FATAL_ERROR "${KESTRAN_WEBVIEW2_LOADER_DLL} has SHA-256 ${loader_sha256}, not the "
          "pinned ${KESTRAN_WEBVIEW2_LOADER_SHA256} (deps/webview2/WebView2Sdk.csproj): "
          "remove .deps/nuget and run scripts/install-deps again.")
endif()
set(KESTRAN_WEBVIEW2_LICENSE "${KESTRAN_WEBVIEW2_DIR}/LICENSE.txt")
set(KESTRAN_WEBVIEW2_NOTICE "${KESTRAN_WEBVIEW2_DIR}/NOTICE.txt")

# WebView2.h includes "EventToken.h"; mingw-w64 spells it eventtoken.h, which
# matters on a case-sensitive file system.
set(compat "${CMAKE_BINARY_DIR}/webview2-compat")
file(CONFIGURE OUTPUT "${compat}/EventToken.h"
     CONTENT "// WebView2.h's spelling of mingw-w64's header.\n#include <eventtoken.h>\n")
add_library(kestran_webview2_sdk INTERFACE)
# A system include: the header's MSVC pragmas are not this project's warnings.
target_include_directories(kestran_webview2_sdk SYSTEM INTERFACE
  "${KESTRAN_WEBVIEW2_DIR}/build/native/include" "${compat}")
