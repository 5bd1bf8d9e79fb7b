# Helpers that keep each folder's CMakeLists.txt a flat source list and one call.

# moon_library(<name> SOURCES ... [DEPS ...]) builds the static library moon_<name>.
function(moon_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(moon_${name} STATIC ${ARG_SOURCES})
  target_include_directories(moon_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(moon_${name} PUBLIC ${ARG_DEPS})
endfunction()

# moon_test(<name> SOURCES ... [DEPS ...]) builds one GoogleTest binary and registers
# every test in it with CTest, one process each, and the binary once more as a whole:
# tests sharing a process must not depend on what an earlier one left behind.
function(moon_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE moon_testmain ${ARG_DEPS})
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "MOON_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  add_test(NAME ${name}_tests.whole COMMAND ${name}_tests)
  set_tests_properties(${name}_tests.whole PROPERTIES ENVIRONMENT "MOON_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# moon_bench(<name> SOURCES ... [DEPS ...]) builds one Google Benchmark program on the
# shared main, which prints the declared ratios after the run (bench/support/Ratio.h).
function(moon_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_bench ${ARG_SOURCES})
  target_link_libraries(${name}_bench PRIVATE moon_benchmain ${ARG_DEPS})
endfunction()

# moon_tool(<name> SOURCES ... [DEPS ...]) builds the command-line tool <name>.
function(moon_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
