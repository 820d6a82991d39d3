include(GoogleTest)

# moj_add_test(NAME SOURCES... LIBS libs...): one GoogleTest binary, each test a CTest case.
function(moj_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "MOJ_SOURCE_DIR=${PROJECT_SOURCE_DIR};MOJ_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
