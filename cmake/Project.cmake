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

# zq_test_program(NAME [EXCLUDE_FROM_ALL] SOURCES ... [DEPS ...])
#   A test program: GoogleTest, the root on the include path and the test
#   environment (tests find tests/data in ZQ_TEST_DATA and the built programs
#   in ZQ_BIN_DIR, tests/TestDirs.h). zq_test adds its tests to CTest; the
#   programs that drive zqwin on an X server add theirs by hand.
function(zq_test_program name)
  cmake_parse_arguments(A "EXCLUDE_FROM_ALL" "" "SOURCES;DEPS" ${ARGN})
  set(all)
  if(A_EXCLUDE_FROM_ALL)
    set(all EXCLUDE_FROM_ALL)
  endif()
  add_executable(${name} ${all} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} zq_testenv GTest::gtest GTest::gtest_main Threads::Threads)
  zq_test_compile_options(${name})
endfunction()

# A test's own code is compiled for debugging (-Og): it compiles in half the
# time of -O2, and the code under test, in the libraries, keeps its options.
function(zq_test_compile_options name)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -Og)
  endif()
endfunction()

# Every test runs under two locales: the C library's plain one and a Spanish
# desktop's, whose decimal comma every data path must stand (a test program
# takes the C library's locale from the environment at its start, as the
# program does). A test keeps its name under C and adds ".es_ES" to it under
# the other. Both run in one CTest run, whose locks and scheduling cover them:
# `ctest -E '[.]es_ES$'` runs the C half, `ctest -R '[.]es_ES$'` the other.
set(ZQ_TEST_LOCALES "C" "es_ES.UTF-8")

# The suffix of a test's name under Locale.
function(zq_locale_suffix locale out)
  if(locale STREQUAL "C")
    set(${out} "" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "[.].*$" "" short "${locale}")
    set(${out} ".${short}" PARENT_SCOPE)
  endif()
endfunction()

# zq_discover_tests(TARGET [PREFIX p] [FILTER f] [XVFB [WM]] [TRIES n] [PROPERTIES ...])
#   The target's GoogleTest cases as CTest tests, each run on its own, once
#   under each locale. XVFB runs each on a private X server of its own
#   (tests/run_on_xvfb.sh, TRIES runs at most), WM with a window manager on
#   it; FILTER takes a part of the cases (a gtest filter), PREFIX goes before
#   their names.
function(zq_discover_tests target)
  cmake_parse_arguments(A "XVFB;WM" "PREFIX;FILTER;TRIES" "PROPERTIES" ${ARGN})
  set(runner)
  if(A_XVFB)
    set(runner ${CMAKE_SOURCE_DIR}/tests/run_on_xvfb.sh)
    if(A_TRIES)
      list(APPEND runner --tries ${A_TRIES})
    endif()
    if(A_WM)
      list(APPEND runner --wm)
    endif()
  endif()
  # gtest_discover_tests takes the runner from this property when it is called.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  set(filter)
  if(A_FILTER)
    set(filter TEST_FILTER "${A_FILTER}")
  endif()
  foreach(locale IN LISTS ZQ_TEST_LOCALES)
    zq_locale_suffix(${locale} suffix)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      TEST_PREFIX "${A_PREFIX}" TEST_SUFFIX "${suffix}" ${filter}
      PROPERTIES ENVIRONMENT_MODIFICATION "LC_ALL=set:${locale}" ${A_PROPERTIES})
  endforeach()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "")
endfunction()

# zq_add_test(NAME name COMMAND ... [ONE_LOCALE label] [PROPERTIES ...])
#   A test that is a command of its own, once under each locale; with
#   ONE_LOCALE only under C, labelled with the reason why its result cannot
#   depend on the locale. The command passes through CMake lists: a shell
#   script given to it separates its commands with new lines, never with ';'.
function(zq_add_test)
  cmake_parse_arguments(A "" "NAME;ONE_LOCALE" "COMMAND;PROPERTIES" ${ARGN})
  set(locales ${ZQ_TEST_LOCALES})
  if(A_ONE_LOCALE)
    set(locales C)
    list(APPEND A_PROPERTIES LABELS ${A_ONE_LOCALE})
  endif()
  foreach(locale IN LISTS locales)
    zq_locale_suffix(${locale} suffix)
    add_test(NAME ${A_NAME}${suffix} COMMAND ${A_COMMAND})
    set_tests_properties(${A_NAME}${suffix} PROPERTIES ENVIRONMENT_MODIFICATION "LC_ALL=set:${locale}" ${A_PROPERTIES})
  endforeach()
endfunction()

# zq_test(NAME SOURCES ... DEPS ... [LABELS ...] [RESOURCE_LOCK name] [TIMEOUT seconds])
#   A test program whose GoogleTest cases CTest runs one by one.
function(zq_test name)
  cmake_parse_arguments(A "" "RESOURCE_LOCK;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  zq_test_program(${name} SOURCES ${A_SOURCES} DEPS ${A_DEPS})
  # Tests that let an independent reader judge our output carry "Crosscheck"
  # in their names and get the crosscheck label, so they can be run apart.
  set(xc "*Crosscheck*:*CrossCheck*:*crosscheck*")
  # Tests that create and drop the servers' shared databases take a lock, so
  # that two of them never work on one database file at the same time.
  set(lock)
  if(A_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  set(labels)
  if(A_LABELS)
    set(labels LABELS "${A_LABELS}")
  endif()
  set(timeout)
  if(A_TIMEOUT)
    set(timeout TIMEOUT ${A_TIMEOUT})
  endif()
  zq_discover_tests(${name} FILTER "-${xc}" PROPERTIES ${lock} ${labels} ${timeout})
  zq_discover_tests(${name} FILTER "${xc}" PROPERTIES LABELS crosscheck ${lock} ${timeout})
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
  cmake_parse_arguments(A "" "RESOURCE_LOCK;TIMEOUT" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    zq_test(${name} SOURCES ${srcs} DEPS ${A_DEPS} LABELS ${A_LABELS} RESOURCE_LOCK ${A_RESOURCE_LOCK} TIMEOUT ${A_TIMEOUT})
  endif()
endfunction()

# zq_check_logic_links(FOLDERS ...)
#   The libraries of the logic folders link no library of a windows/ folder nor
#   Qt's widgets, directly or through the libraries they link (the includes are
#   held by scripts/check-layers.sh). Qt's own libraries are not followed: its
#   print support stands on its widgets, as Qt builds it.
function(zq_check_logic_links)
  set(window_targets)
  set(logic_targets)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      continue()
    endif()
    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    if(dir MATCHES "(^|/)windows$")
      list(APPEND window_targets ${targets})
    else()
      list(APPEND logic_targets ${targets})
    endif()
  endforeach()
  foreach(target IN LISTS logic_targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "LIBRARY$")
      continue()
    endif()
    zq_link_closure(${target} closure)
    foreach(t IN LISTS closure)
      if(t IN_LIST window_targets OR t STREQUAL "Qt6::Widgets")
        message(FATAL_ERROR "${target} is a logic library and links ${t}, a library of the windows")
      endif()
    endforeach()
  endforeach()
endfunction()

# Precompiled headers. Parsing the standard library, Qt and GoogleTest takes
# most of a unit's compile time, so every library and test program reuses one
# of a few precompiled headers (cmake/pch): the standard library's, with
# QtGui's for the libraries that paint, with QtWidgets' for the windows, and
# each of these with GoogleTest's for the tests. A header precompiled with
# other options than a unit's is not used by it (the unit then parses the
# headers as usual), so the donors are compiled as libraries and as programs
# (-fPIC, -fPIE), each with the Qt it is for.
option(ZQ_PCH "Compile with the shared precompiled headers" ON)

function(zq_pch_donors)
  if(NOT ZQ_PCH)
    return()
  endif()
  set(pch ${CMAKE_SOURCE_DIR}/cmake/pch)
  foreach(kind Std Gui Widgets)
    add_library(zq_pch_lib_${kind} OBJECT ${pch}/Empty.cpp)
    target_include_directories(zq_pch_lib_${kind} PRIVATE ${CMAKE_SOURCE_DIR})
    target_precompile_headers(zq_pch_lib_${kind} PRIVATE ${pch}/${kind}.h)
  endforeach()
  target_link_libraries(zq_pch_lib_Gui PRIVATE Qt6::Gui)
  target_link_libraries(zq_pch_lib_Widgets PRIVATE Qt6::Widgets)
  if(ZQ_BUILD_TESTS)
    foreach(kind Std Gui Widgets)
      add_executable(zq_pch_test_${kind} EXCLUDE_FROM_ALL ${pch}/Empty.cpp)
      target_include_directories(zq_pch_test_${kind} PRIVATE ${CMAKE_SOURCE_DIR})
      target_link_libraries(zq_pch_test_${kind} PRIVATE GTest::gtest Threads::Threads)
      zq_test_compile_options(zq_pch_test_${kind})
      target_precompile_headers(zq_pch_test_${kind} PRIVATE ${pch}/${kind}.h <gtest/gtest.h>)
    endforeach()
    target_link_libraries(zq_pch_test_Gui PRIVATE Qt6::Gui)
    target_link_libraries(zq_pch_test_Widgets PRIVATE Qt6::Widgets)
  endif()
endfunction()

# The targets of a folder and of the folders below it.
function(zq_folder_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zq_folder_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every target a target links, directly or through others.
function(zq_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND queue ${libs})
    endif()
    get_target_property(t_type ${t} TYPE)
    if(NOT t_type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        list(APPEND queue ${libs})
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Gives every library and test program of the tree its precompiled header.
# Programs other than tests (a few units each) and targets compiled with
# options of their own (sanitizers, hidden symbols) compile without.
function(zq_use_pch)
  if(NOT ZQ_PCH)
    return()
  endif()
  zq_folder_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    if(t MATCHES "^zq_pch_")
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(options ${t} COMPILE_OPTIONS)
    get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
    if(options MATCHES "-fsanitize" OR visibility)
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    if(NOT sources MATCHES "\\.cpp")
      continue()
    endif()
    zq_link_closure(${t} closure)
    if("Qt6::Widgets" IN_LIST closure)
      set(kind Widgets)
    elseif(closure MATCHES "Qt6::")
      set(kind Gui)
    else()
      set(kind Std)
    endif()
    if(type STREQUAL "EXECUTABLE")
      if(NOT "GTest::gtest" IN_LIST closure)
        continue()
      endif()
      target_precompile_headers(${t} REUSE_FROM zq_pch_test_${kind})
    else()
      target_precompile_headers(${t} REUSE_FROM zq_pch_lib_${kind})
    endif()
  endforeach()
endfunction()
