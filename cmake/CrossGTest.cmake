# GoogleTest for the Windows build: compiled with the cross compiler from
# Debian's googletest source package (/usr/src/googletest), as Debian ships no
# prebuilt library for mingw. Provides GTest::gtest and GTest::gtest_main.
set(KESTRAN_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory("${KESTRAN_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest"
                 EXCLUDE_FROM_ALL SYSTEM)
