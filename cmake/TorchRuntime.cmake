# Debian's libtorch lists OpenCV's GUI module among the libraries it needs without using
# any of its symbols, and that module links Qt 5: every process that loads libtorch would
# load Qt 5's Core, Gui, Widgets, OpenGL and Test beside the Qt 6 the application uses.
# Two Qt majors in one process share nothing they should, and AddressSanitizer stops such
# a process as it loads.
#
# quedra_torch_runtime(<target>) links <target> with an empty library carrying that
# module's name. The executable then names it itself, the loader takes it first, and
# libtorch's need is met without Qt 5. Should a later libtorch use the module after all,
# its symbols go unresolved and the process fails to start (libtorch binds at load), so
# nothing breaks silently.
# libtorch's own link flags turn --as-needed on, which would drop a library nothing uses.
set(CMAKE_LINK_LIBRARY_USING_QUEDRA_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>"
                                           "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_QUEDRA_NEEDED_SUPPORTED TRUE)

function(quedra_torch_runtime target)
  if(NOT TARGET quedra_torch_gui_stub)
    find_library(QUEDRA_TORCH_CPU_LIBRARY torch_cpu)
    find_program(QUEDRA_READELF readelf)
    if(NOT QUEDRA_TORCH_CPU_LIBRARY OR NOT QUEDRA_READELF)
      return()
    endif()
    execute_process(COMMAND ${QUEDRA_READELF} -d ${QUEDRA_TORCH_CPU_LIBRARY} OUTPUT_VARIABLE dynamic
                    ERROR_QUIET)
    string(REGEX MATCH "\\[libopencv_highgui\\.so\\.([0-9.]+)\\]" needed "${dynamic}")
    if(NOT needed)
      return()  # this libtorch does not bring the module in
    endif()
    set(soversion ${CMAKE_MATCH_1})
    set(source ${CMAKE_BINARY_DIR}/torch-runtime/empty.c)
    file(WRITE ${source} "/* Stands in for a library libtorch names but does not use. */\n")
    add_library(quedra_torch_gui_stub SHARED ${source})
    # Its own folder: nothing else links a library of this name from the build tree.
    set_target_properties(quedra_torch_gui_stub PROPERTIES
      OUTPUT_NAME opencv_highgui SOVERSION ${soversion}
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/torch-runtime)
  endif()
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:QUEDRA_NEEDED,quedra_torch_gui_stub>")
endfunction()
