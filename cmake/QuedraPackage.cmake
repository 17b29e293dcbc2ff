# Helpers that give every package and test suite the same shape.

# quedra_append_built(<variable> <target>...)
# Appends to the list <variable> those of the targets this configuration defines, in order:
# a package or fixture left out of the build is left out of what links it.
function(quedra_append_built variable)
  set(found ${${variable}})
  foreach(target ${ARGN})
    if(TARGET ${target})
      list(APPEND found ${target})
    endif()
  endforeach()
  set(${variable} ${found} PARENT_SCOPE)
endfunction()

# quedra_package_sources(<variable> DIR <folder> [EXCLUDE <regex>])
# The sources of the package in <folder>: every .cpp and .c below it.
function(quedra_package_sources variable)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.c)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# quedra_package_sources_named(<variable> DIR <folder> NAMES <file name>...)
# The package's sources of those file names, wherever below <folder> they lie, so that a
# source moved inside its package is still found; a name the package has none of, or more
# than one of, stops the configuration.
function(quedra_package_sources_named variable)
  cmake_parse_arguments(ARG "" "DIR" "NAMES" ${ARGN})
  quedra_package_sources(all DIR ${ARG_DIR})
  set(picked)
  foreach(name ${ARG_NAMES})
    set(matches ${all})
    string(REPLACE "." "\\." pattern "${name}")
    list(FILTER matches INCLUDE REGEX "/${pattern}$")
    list(LENGTH matches count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "${ARG_DIR} has ${count} sources named ${name}, where one is wanted")
    endif()
    list(APPEND picked ${matches})
  endforeach()
  set(${variable} ${picked} PARENT_SCOPE)
endfunction()

# quedra_package(<target> DIR <folder> [EXCLUDE <regex>] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library from every .cpp below <folder>. Includes are rooted at the
# repository, so code includes "platform/core/Uuid.hpp" or "Quedra/stores/HistoryStore.hpp".
function(quedra_package target)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  quedra_package_sources(sources DIR ${ARG_DIR} EXCLUDE "${ARG_EXCLUDE}")
  if(NOT sources)
    return()  # the package joins the build once it holds code
  endif()
  add_library(${target} STATIC ${sources})
  # An installed package's headers sit under one root (cmake/SpeechPackage.cmake).
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
                             $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/generated> $<INSTALL_INTERFACE:include/quedra>)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  # Sources keep file-local helpers of the same name (readFile, kSampleRate, ...):
  # a unity build batches them by name (cmake/UnityGroups.cmake), so a new source can never
  # shift two of them into one batch.
  quedra_unity_groups(${target})
endfunction()

# quedra_test_suite(<name> DIR <folder> LIBS ... [ENVIRONMENT VAR=value ...])
# One GoogleTest binary from every .cpp below tests/<folder>, each test registered with CTest
# with the given environment.
function(quedra_test_suite name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  foreach(lib ${ARG_LIBS})
    if(NOT TARGET ${lib})
      return()  # the package under test has no code yet
    endif()
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support GTest::gmock GTest::gtest_main)
  quedra_test_optimization(${name})
  # Test sources repeat file-local helper names (writeFile, kInputs, ...) and meet names the
  # headers of their batch-mates declare: a unity build batches them by both
  # (cmake/UnityGroups.cmake).
  quedra_unity_groups(${name})
  # GoogleTest's header costs more to compile than most test sources themselves: each suite
  # parses it once, into a precompiled header its sources load (QUEDRA_PCH).
  if(QUEDRA_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector> <memory> <functional>
                              <optional>)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  quedra_test_property(${name} ALL ENVIRONMENT
                       "QUEDRA_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};${ARG_ENVIRONMENT};${QUEDRA_SANITIZER_TEST_ENVIRONMENT}")
  # The suite's name labels its tests, so that ctest -L can run the suites of a partial build.
  quedra_test_property(${name} ALL LABELS ${name})
endfunction()

# quedra_test_optimization(<target>)
# A Release build compiles a test executable's own sources at -O1: the libraries they test keep
# -O2, and most of a test source's compiling at -O2 goes into optimizing code that runs once.
# QUEDRA_TEST_OPTIMIZATION=OFF compiles them as the libraries.
option(QUEDRA_TEST_OPTIMIZATION "Compile test sources at -O1 in a Release build" ON)
function(quedra_test_optimization target)
  if(QUEDRA_TEST_OPTIMIZATION AND CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# quedra_test_property(<suite> <test name|ALL> <property> <value>)
# Sets a property on one test, or all tests, that a suite discovers when CTest runs.
# gtest_discover_tests' own PROPERTIES split a list value into separate arguments (an
# environment keeps only its first variable); a script CTest reads after the discovered
# tests keeps the value whole.
function(quedra_test_property suite test property value)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${suite}_properties.cmake)
  get_property(included DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  if(NOT "${script}" IN_LIST included)
    file(WRITE ${script} "")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
  list(FILTER value EXCLUDE REGEX "^$")
  set(assignment "set_tests_properties(\"\${test}\" PROPERTIES ${property} [==[${value}]==])")
  if(test STREQUAL "ALL")
    file(APPEND ${script} "foreach(test IN LISTS ${suite}_TESTS)\n  ${assignment}\nendforeach()\n")
  else()
    # CTest reads the script without CMake's policies: no IN_LIST there.
    file(APPEND ${script} "set(test [==[${test}]==])\nlist(FIND ${suite}_TESTS \"\${test}\" found)\n"
                          "if(NOT found EQUAL -1)\n  ${assignment}\nendif()\n")
  endif()
endfunction()

# quedra_concurrency_tests(<suite> <test name> ...)
# Labels tests whose threads meet in the code under test "concurrency": the ThreadSanitizer
# build (scripts/tsan.sh) runs these.
function(quedra_concurrency_tests suite)
  foreach(test ${ARGN})
    quedra_test_property(${suite} ${test} LABELS "${suite};concurrency")
  endforeach()
  # The ThreadSanitizer build runs nothing else: its suites leave out the sources whose tests
  # are all others. Sources that define no test (helpers) stay.
  if(QUEDRA_TSAN AND TARGET ${suite})
    get_target_property(sources ${suite} SOURCES)
    set(kept)
    set(found)
    foreach(source ${sources})
      file(READ ${source} text)
      if(NOT text MATCHES "(^|[\n ])(TYPED_)?TEST(_F|_P)?\\(")
        list(APPEND kept ${source})
        continue()
      endif()
      foreach(test ${ARGN})
        string(REGEX REPLACE "^([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+)$" "\\1;\\2" parts ${test})
        list(GET parts 0 fixture)
        list(GET parts 1 case)
        if(text MATCHES "TEST(_F)?\\([ \n]*${fixture},[ \n]*${case}[ \n]*\\)")
          list(APPEND kept ${source})
          list(APPEND found ${test})
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES kept)
    foreach(test ${ARGN})
      if(NOT test IN_LIST found)
        message(FATAL_ERROR "${suite}: no source defines the concurrency test ${test}")
      endif()
    endforeach()
    set_property(TARGET ${suite} PROPERTY SOURCES ${kept})
  endif()
endfunction()
