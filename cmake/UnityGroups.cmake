# quedra_unity_groups(<target>)
# In a unity build (QUEDRA_UNITY), batches <target>'s sources so that no batch holds two
# sources with the same file-local name (scripts/unity-groups.py): every package library and
# test suite, so no renaming is needed. Runs when the target's folder is done, so
# sources marked SKIP_UNITY_BUILD_INCLUSION or given compile properties of their own there
# are left to compile alone.
# A version manager's shim (pyenv's python3) starts a shell and the manager before each run
# of the interpreter, about a second and a half of CPU every time: FindPython asks the
# interpreter a dozen questions and every target's batching runs a script. The interpreter
# the shim picks now is taken directly.
if(NOT DEFINED Python3_EXECUTABLE)
  find_program(quedra_python3 NAMES python3)
  if(quedra_python3)
    execute_process(COMMAND ${quedra_python3} -c "import sys; print(sys.executable)"
                    OUTPUT_VARIABLE interpreter OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(interpreter)
      set(Python3_EXECUTABLE ${interpreter} CACHE FILEPATH "The Python interpreter")
    endif()
  endif()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(quedra_unity_groups target)
  if(QUEDRA_UNITY)
    # A deferred call reads its arguments' variables when it runs: the name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL quedra_unity_groups_now [[${target}]])")
  endif()
endfunction()

function(quedra_unity_groups_now target)
  get_target_property(sources ${target} SOURCES)
  set(batched)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    if(skip OR options OR definitions)
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND batched ${source})
  endforeach()
  if(NOT batched)
    return()
  endif()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_sources.txt)
  set(groups_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_groups.txt)
  list(JOIN batched "\n" text)
  file(WRITE ${list_file} "${text}\n")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/unity-groups.py
                          --batch ${QUEDRA_UNITY_BATCH} --output ${groups_file} --sources-from ${list_file}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/unity-groups.py failed for ${target}")
  endif()
  # The batch files are our own, not CMake's UNITY_BUILD, which names each source by its
  # absolute path: here a batch includes its sources by their path relative to it, so a clone
  # in another folder writes the same batches and hits the compiler cache.
  file(STRINGS ${groups_file} lines)
  set(batch_folder ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/Unity)
  set(numbers)
  foreach(line ${lines})
    string(REGEX MATCH "^([0-9]+) (.+)$" matched "${line}")
    set(number ${CMAKE_MATCH_1})
    set(source ${CMAKE_MATCH_2})
    file(RELATIVE_PATH relative ${batch_folder} ${source})
    string(APPEND batch_${number} "#include \"${relative}\"\n")
    list(APPEND numbers ${number})
    # Compiled through its batch only.
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  list(REMOVE_DUPLICATES numbers)
  foreach(number ${numbers})
    set(batch ${batch_folder}/unity_${target}_${number}.cxx)
    # Written only when its text changes, so that nothing recompiles for a reconfiguring.
    file(CONFIGURE OUTPUT ${batch} CONTENT "${batch_${number}}" @ONLY)
    target_sources(${target} PRIVATE ${batch})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()
