# The program's identity, taken from project() and written once here for
# every place that needs it: the host configuration and the token stores
# (through the generated header host/identity.h), the Windows version record,
# the desktop entry and its metadata, and the package tests.
#
# The identifier is the project's home page domain with its labels reversed,
# followed by "wallet". It names the web view's data folder and the token
# store's entry, so it must never change between releases, or users lose their
# local storage and their session.
set(KESTRAN_PRODUCT_NAME "Kestran")
set(KESTRAN_VERSION "${PROJECT_VERSION}")
string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" _kestran_domain "${PROJECT_HOMEPAGE_URL}")
string(REPLACE "." ";" _kestran_labels "${_kestran_domain}")
list(REVERSE _kestran_labels)
list(APPEND _kestran_labels wallet)
list(JOIN _kestran_labels "." KESTRAN_APP_ID)

set(KESTRAN_GENERATED_INCLUDE "${CMAKE_BINARY_DIR}/include")
configure_file("${CMAKE_SOURCE_DIR}/src/host/identity.h.in"
               "${KESTRAN_GENERATED_INCLUDE}/host/identity.h" @ONLY)
