# Debian's libtorch lists among the libraries it needs some it uses none of: OpenCV's
# modules, FFmpeg's, LevelDB, LMDB, Snappy and ZeroMQ. They drag over two hundred more
# libraries into every process that loads libtorch, which costs each test process about
# half a second of start-up, and OpenCV's GUI module brings Qt 5 beside the Qt 6 the
# application uses: two Qt majors in one process, which AddressSanitizer stops at load.
#
# quedra_torch_runtime(<target>) links <target> with an empty library under each of those
# names. The executable names them itself, the loader takes them first, and libtorch's
# needs are met without the libraries behind them. Should a later libtorch use one after
# all, linking an executable fails on its undefined symbols, so nothing breaks silently.

# An installed executable finds them in lib/quedra beside its bin/ folder (cmake --install).
set(QUEDRA_TORCH_STUB_INSTALL_DIR lib/quedra)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../${QUEDRA_TORCH_STUB_INSTALL_DIR}")

# libtorch's own link flags turn --as-needed on, which would drop a library nothing uses.
set(CMAKE_LINK_LIBRARY_USING_QUEDRA_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>"
                                           "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_QUEDRA_NEEDED_SUPPORTED TRUE)

set(quedra_torch_unused_libraries
    "opencv_[a-z0-9_]+" avcodec avformat avutil swresample swscale leveldb lmdb snappy zmq)

function(quedra_torch_runtime target)
  get_property(stubs GLOBAL PROPERTY QUEDRA_TORCH_STUBS)
  get_property(made GLOBAL PROPERTY QUEDRA_TORCH_STUBS_MADE)
  if(NOT made)
    set_property(GLOBAL PROPERTY QUEDRA_TORCH_STUBS_MADE TRUE)
    find_library(QUEDRA_TORCH_CPU_LIBRARY torch_cpu)
    find_program(QUEDRA_READELF readelf)
    if(NOT QUEDRA_TORCH_CPU_LIBRARY OR NOT QUEDRA_READELF)
      return()
    endif()
    execute_process(COMMAND ${QUEDRA_READELF} -d ${QUEDRA_TORCH_CPU_LIBRARY} OUTPUT_VARIABLE dynamic
                    ERROR_QUIET)
    string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[lib[^]]+\\]" needed "${dynamic}")
    list(JOIN quedra_torch_unused_libraries "|" names)
    set(source ${CMAKE_BINARY_DIR}/torch-runtime/empty.c)
    # Written only when its text changes: a fresh file at every configure would rebuild the
    # stubs and relink every executable.
    file(CONFIGURE OUTPUT ${source} CONTENT "/* Stands in for a library libtorch names but does not use. */\n")
    foreach(entry ${needed})
      if(NOT entry MATCHES "\\[lib(${names})\\.so\\.([0-9a-z.]+)\\]")
        continue()
      endif()
      set(name ${CMAKE_MATCH_1})
      set(stub quedra_torch_stub_${name})
      add_library(${stub} SHARED ${source})
      set_target_properties(${stub} PROPERTIES UNITY_BUILD OFF)  # one source, cached by any clone
      # Their own folder: nothing else links libraries of these names from the build tree.
      set_target_properties(${stub} PROPERTIES OUTPUT_NAME ${name} SOVERSION ${CMAKE_MATCH_2}
                                               LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/torch-runtime)
      # Only the file named by its soname: the loader asks for nothing else.
      install(TARGETS ${stub} LIBRARY DESTINATION ${QUEDRA_TORCH_STUB_INSTALL_DIR} NAMELINK_SKIP)
      list(APPEND stubs ${stub})
    endforeach()
    set_property(GLOBAL PROPERTY QUEDRA_TORCH_STUBS ${stubs})
  endif()
  # TARGET_NAME: an installed package names them as its own (cmake/SpeechPackage.cmake).
  foreach(stub ${stubs})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:QUEDRA_NEEDED,$<TARGET_NAME:${stub}>>")
  endforeach()
endfunction()
