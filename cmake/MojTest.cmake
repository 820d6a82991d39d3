include(GoogleTest)

# moj_add_test(NAME SOURCES... LIBS libs...): one GoogleTest binary, each test a CTest case
# labelled NAME, so `ctest -L` can pick whole binaries.
function(moj_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # One ENVIRONMENT entry only: CMake 3.25's test discovery spreads a list value over separate
  # arguments, and every entry after the first is lost.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name} ENVIRONMENT "MOJ_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
