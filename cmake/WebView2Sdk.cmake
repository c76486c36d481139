# Microsoft's WebView2 SDK, as scripts/install-deps fetched it from NuGet into
# .deps/nuget (the version is pinned in deps/webview2/WebView2Sdk.csproj).
#   kestran_webview2_sdk          interface target: WebView2.h on the include path
#   KESTRAN_WEBVIEW2_VERSION      the package's version
#   KESTRAN_WEBVIEW2_LOADER_DLL   Microsoft's x64 WebView2Loader.dll
#   KESTRAN_WEBVIEW2_LICENSE      the package's licence and notices files
set(KESTRAN_WEBVIEW2_PROJECT "${CMAKE_SOURCE_DIR}/deps/webview2/WebView2Sdk.csproj")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTRAN_WEBVIEW2_PROJECT}")
file(STRINGS "${KESTRAN_WEBVIEW2_PROJECT}" version_line
     REGEX "<WebView2Version>.*</WebView2Version>")
string(REGEX REPLACE ".*<WebView2Version>(.*)</WebView2Version>.*" "\\1"
       KESTRAN_WEBVIEW2_VERSION "${version_line}")
set(KESTRAN_WEBVIEW2_DIR
    "${CMAKE_SOURCE_DIR}/.deps/nuget/microsoft.web.webview2/${KESTRAN_WEBVIEW2_VERSION}")
if(NOT EXISTS "${KESTRAN_WEBVIEW2_DIR}/build/native/include/WebView2.h")
  message(FATAL_ERROR "Microsoft.Web.WebView2 ${KESTRAN_WEBVIEW2_VERSION} is not in "
          "${KESTRAN_WEBVIEW2_DIR}: run scripts/install-deps, which fetches it with "
          "'dotnet restore'.")
endif()
set(KESTRAN_WEBVIEW2_LOADER_DLL "${KESTRAN_WEBVIEW2_DIR}/build/native/x64/WebView2Loader.dll")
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
