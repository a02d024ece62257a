# zq_library(NAME [SHARED] SOURCES ... DEPS ...)
#   A library of one folder. Headers are included from the repository root
#   ("platform/rtl/SysUtils.h"), so every target sees the root.
function(zq_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;DEPS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# zq_test(NAME SOURCES ... DEPS ... [LABELS ...])
#   One GoogleTest executable per folder keeps linking quick. Tests run with
#   ZQ_TEST_DATA pointing at tests/data and in a scratch working folder.
function(zq_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(props ENVIRONMENT "ZQ_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;ZQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
