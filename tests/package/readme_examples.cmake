# cmake -DSOURCE=<snippets project> -DBUILD=<its build folder> -DPREFIX=<installed prefix>
#       -DREADME=<README.md> -DGENERATOR=<generator> -DCOMPILER=<C++ compiler> [-DLAUNCHER=ccache]
#       [-DJOBS=<n>] -P readme_examples.cmake
# Configures the README's examples against the installed package and compiles every one,
# going on past a failure so that each example that does not compile is reported.
file(REMOVE_RECURSE "${BUILD}")
set(options -DCMAKE_PREFIX_PATH=${PREFIX} -DREADME=${README} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_CXX_COMPILER=${COMPILER})
if(LAUNCHER)
  list(APPEND options -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BUILD}" -G "${GENERATOR}" ${options}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the README's examples failed (${status})")
endif()
if(NOT JOBS)
  set(JOBS 2)
endif()
set(keep_going)
if(GENERATOR STREQUAL "Ninja")
  set(keep_going -- -k 0)
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --parallel ${JOBS} ${keep_going}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a README example does not compile against the installed package (see above)")
endif()
file(STRINGS "${BUILD}/examples/families.txt" families)
list(JOIN families ", " families)
message(STATUS "compiled the README's examples; the packages' first: ${families}")
