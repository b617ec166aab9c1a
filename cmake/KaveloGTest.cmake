# Registers the tests of a GoogleTest program with CTest. Built for this machine, every test
# case becomes a CTest test of its own; cross-built (Windows programs run under Wine), the
# program is one CTest test, run through the cross-compiling emulator, because listing the
# cases would start Wine once per case at build time.
include(GoogleTest)

function(kavelo_gtest target)
  cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${ARG_PREFIX}${target} COMMAND ${target})
    set_tests_properties(${ARG_PREFIX}${target} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${ARG_PREFIX}" DISCOVERY_TIMEOUT 30
      PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  endif()
endfunction()
