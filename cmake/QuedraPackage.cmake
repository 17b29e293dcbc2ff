# Helpers that give every package and test suite the same shape.

# quedra_package(<target> DIR <folder> [EXCLUDE <regex>] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library from every .cpp below <folder>. Includes are rooted at the
# repository, so code includes "platform/core/Uuid.hpp" or "Quedra/stores/HistoryStore.hpp".
function(quedra_package target)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.c)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    return()  # the package joins the build once it holds code
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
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
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QUEDRA_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};${ARG_ENVIRONMENT}")
endfunction()
