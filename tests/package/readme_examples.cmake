# cmake -DSOURCE=<snippets project> -DBUILD=<its build folder> -DPREFIX=<installed prefix>
#       -DREADME=<README.md> -DGENERATOR=<generator> -DCOMPILER=<C++ compiler> [-DLAUNCHER=ccache]
#       [-DJOBS=<n>] [-DRUN=<example>,... -DPYTHON=<python3> -DWRITER=<write_synthetic_tts.py>
#       -DSPEECH=<recording>] -P readme_examples.cmake
# Configures the README's examples against the installed package and compiles every one,
# going on past a failure so that each example that does not compile is reported. The
# examples in RUN are then run as the README has a reader run them: in a folder holding
# SPEECH as reference.wav, with the cache the synthesis writer fills (offline: the model
# hub's address is a closed loopback port); then once more without one of the front end's
# files, when each must fail with exit status 1 and an error that names the file.
file(REMOVE_RECURSE "${BUILD}")
set(options -DCMAKE_PREFIX_PATH=${PREFIX} -DREADME=${README} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_CXX_COMPILER=${COMPILER} -DRUN=${RUN})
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

if(NOT RUN)
  return()
endif()
string(REPLACE "," ";" run "${RUN}")
set(scratch "${BUILD}/run")
set(cache "${scratch}/cache")
set(offline "${CMAKE_COMMAND}" -E env --unset=PYTHONPATH "XDG_CACHE_HOME=${cache}"
            "MODEL_REGISTRY_URL=http://127.0.0.1:9")
execute_process(COMMAND ${offline} "${PYTHON}" "${WRITER}" "${scratch}/tts" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the synthesis writer failed (${status})")
endif()
file(COPY_FILE "${SPEECH}" "${scratch}/reference.wav")
set(front_end "${cache}/rivulet/Models/kokoro")
foreach(missing "" G2PEncoder.mlmodelc)
  if(missing)
    file(REMOVE_RECURSE "${front_end}/${missing}")
  endif()
  foreach(example ${run})
    if(NOT EXISTS "${BUILD}/${example}")
      message(FATAL_ERROR "the README has no C++ example named ${example} (its section's name)")
    endif()
    execute_process(COMMAND ${offline} "${BUILD}/${example}" WORKING_DIRECTORY "${scratch}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
    message(STATUS "${example}: ${status}: ${output}${error}")
    if(NOT missing AND NOT status EQUAL 0)
      message(FATAL_ERROR "${example} does not run on what the synthesis writer made")
    endif()
    set(named "StyleTTS2 download failed: kokoro G2P assets: G2P file ${missing} is missing from ${front_end} and could not be fetched from the model hub's ")
    string(FIND "${error}" "${named}" at)
    if(missing AND (NOT status EQUAL 1 OR NOT at EQUAL 0))
      message(FATAL_ERROR "${example} without ${missing} does not fail with status 1 and an error naming it")
    endif()
  endforeach()
endforeach()
