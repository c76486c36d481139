# The page's outside addresses. This file is their one source: the packer writes
# them into the page files, and the content security policy is built from the
# same values, so the page and its policy cannot disagree.

# Base URL of the wallet service (scheme, host and port; no path, no trailing slash).
# The release default is what packages ship with.
set(KESTRAN_RELEASE_API_BASE "https://api.kestran.app")
set(KESTRAN_API_BASE "${KESTRAN_RELEASE_API_BASE}" CACHE STRING "Wallet service base URL")
# QR-code image service that draws the receive address.
set(KESTRAN_QR_BASE "https://api.qrserver.com" CACHE STRING "QR-code image service base URL")
# Icon CDN that serves the coin pictures.
set(KESTRAN_ICON_CDN "https://cdn.jsdelivr.net" CACHE STRING "Coin icon CDN base URL")
# Web-font style sheet service, and the host of the font files that its sheet names.
set(KESTRAN_FONT_CSS_BASE "https://fonts.googleapis.com" CACHE STRING "Web-font style sheet service")
set(KESTRAN_FONT_FILES_BASE "https://fonts.gstatic.com" CACHE STRING "Web-font file service")

# NAME=value pairs handed to the asset packer, which replaces %%NAME%% in the page files.
set(KESTRAN_PAGE_SETTINGS
    "API_BASE=${KESTRAN_API_BASE}"
    "QR_BASE=${KESTRAN_QR_BASE}"
    "ICON_CDN=${KESTRAN_ICON_CDN}"
    "FONT_CSS_BASE=${KESTRAN_FONT_CSS_BASE}"
    "FONT_FILES_BASE=${KESTRAN_FONT_FILES_BASE}")

# The same values for tests and tools outside CMake (the browser tests read them).
file(WRITE "${CMAKE_BINARY_DIR}/page-settings.json"
"{
  \"apiBase\": \"${KESTRAN_API_BASE}\",
  \"qrBase\": \"${KESTRAN_QR_BASE}\",
  \"iconCdn\": \"${KESTRAN_ICON_CDN}\",
  \"fontCssBase\": \"${KESTRAN_FONT_CSS_BASE}\",
  \"fontFilesBase\": \"${KESTRAN_FONT_FILES_BASE}\"
}
")
