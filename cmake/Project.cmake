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

# zq_test(NAME SOURCES ... DEPS ... [LABELS ...] [RESOURCE_LOCK name])
#   One GoogleTest executable per folder keeps linking quick. Tests find
#   tests/data in ZQ_TEST_DATA and the built programs in ZQ_BIN_DIR.
function(zq_test name)
  cmake_parse_arguments(A "" "RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/TestEnv.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ZQ_TEST_DATA_DEFAULT="${CMAKE_SOURCE_DIR}/tests/data" ZQ_BIN_DIR_DEFAULT="${CMAKE_BINARY_DIR}/bin")
  # Tests that let an independent reader judge our output carry "Crosscheck"
  # in their names and get the crosscheck label, so they can be run apart.
  set(xc "*Crosscheck*:*CrossCheck*:*crosscheck*")
  # Tests that create and drop the servers' shared databases take a lock, so
  # that two of them never work on one database file at the same time.
  set(lock)
  if(A_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  set(props ${lock})
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  if(props)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${xc}" PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-${xc}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "${xc}" PROPERTIES LABELS crosscheck ${lock})
endfunction()

# zq_folder_library(NAME DEPS ...)
#   The static library of the current folder, made of every .cpp in it, so that
#   several people can add units to one folder without touching its CMakeLists.
#   A folder without sources yet makes an interface target.
function(zq_folder_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    zq_library(${name} SOURCES ${srcs} DEPS ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# zq_folder_test(NAME DEPS ... [LABELS ...])
#   One test executable of every .cpp in the current tests folder.
function(zq_folder_test name)
  cmake_parse_arguments(A "" "RESOURCE_LOCK" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    zq_test(${name} SOURCES ${srcs} DEPS ${A_DEPS} LABELS ${A_LABELS} RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
endfunction()
