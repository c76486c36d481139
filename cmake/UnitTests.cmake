# kestran_unit_test_binary(<target> <prefix> SOURCES ... LIBRARIES ...): one
# GoogleTest binary of tests that need nothing but the code (they sit beside
# it). Natively, CTest runs each of its tests as "<prefix>.<Suite>.<Test>",
# found by asking the binary; a cross build registers the binary itself, in
# the platform's own test folder.
function(kestran_unit_test_binary target prefix)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;LIBRARIES")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} GTest::gtest
                        GTest::gtest_main)
  kestran_warnings(${target})
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
