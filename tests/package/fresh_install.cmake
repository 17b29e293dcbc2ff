# cmake -DBUILD=<build tree> -DPREFIX=<prefix> -DPROGRAM=<program build folder> -P fresh_install.cmake
# Installs the speech component of BUILD into an empty PREFIX, and removes the program's
# build folder, so that nothing an earlier run left hides a file the install misses.
file(REMOVE_RECURSE "${PREFIX}" "${PROGRAM}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" --component speech
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the speech component failed (${status})")
endif()

# Every header the package installs finds the headers it includes by quotes (the packages'
# own, rooted at the include folder) in the prefix: none is left behind in the tree.
set(root "${PREFIX}/include/quedra")
file(GLOB_RECURSE headers "${root}/*.hpp" "${root}/*.h")
if(NOT headers)
  message(FATAL_ERROR "no headers installed under ${root}")
endif()
set(missing)
foreach(header ${headers})
  file(STRINGS "${header}" lines REGEX "^#include \"")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
    if(NOT EXISTS "${root}/${included}")
      file(RELATIVE_PATH name "${root}" "${header}")
      list(APPEND missing "${name} includes ${included}")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "installed headers include what was not installed:\n  ${missing}")
endif()
