# Bundle information fixed at configure time: the version and the git revision.
find_package(Git QUIET)
set(QUEDRA_BUILD_REVISION "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE QUEDRA_BUILD_REVISION
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(QUEDRA_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildInfo.hpp.in
               ${CMAKE_BINARY_DIR}/generated/BuildInfo.hpp @ONLY)
