# The speech library as a package. `cmake --install` puts, beside the application:
#   lib/quedra/          the static libraries of platform (core, net, audio, ml),
#                        text_processing, Tallow, Susurra and Rivulet
#   include/quedra/      their headers, rooted as in this tree ("Rivulet/asr/...")
#   lib/cmake/<Package>/ a CMake package for each: find_package(Rivulet) gives Rivulet::Rivulet,
#                        find_package(Susurra) Susurra::Susurra, and so on for Tallow,
#                        TextProcessing and QuedraPlatform, each finding what it links
#   bin/                 the der and vad-segments tools
# All of it is the install component "speech". A plain `cmake --install` installs it with the
# application, whose rules (Quedra/CMakeLists.txt) also bring the model converter that the
# library's downloads run; `--component speech` installs the library alone, as the package
# test does (tests/package). Included after every package and tool is defined.
if(NOT TARGET rivulet)
  return()  # the fuzz build has no speech packages
endif()

include(CMakePackageConfigHelpers)
set(QUEDRA_SPEECH_INCLUDE_DIR include/quedra)
set(QUEDRA_SPEECH_LIBRARY_DIR ${QUEDRA_TORCH_STUB_INSTALL_DIR})  # lib/quedra

# The headers are C++20: a program that links a package compiles as C++20 at least.
foreach(target platform_core text_processing tallow susurra rivulet)
  target_compile_features(${target} PUBLIC cxx_std_20)
endforeach()

# quedra_speech_package(<Package> TARGETS <target>=<exported name>...)
# Installs the targets with an export set of their own, and the package's configuration
# (cmake/speech/<Package>Config.cmake) beside the targets file and a version file.
function(quedra_speech_package package)
  cmake_parse_arguments(ARG "" "" "TARGETS" ${ARGN})
  set(targets)
  foreach(entry ${ARG_TARGETS})
    string(REPLACE "=" ";" entry ${entry})
    list(GET entry 0 target)
    list(GET entry 1 exported)
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${exported})
    list(APPEND targets ${target})
  endforeach()
  set(destination lib/cmake/${package})
  install(TARGETS ${targets} EXPORT ${package}Targets COMPONENT speech
          ARCHIVE DESTINATION ${QUEDRA_SPEECH_LIBRARY_DIR}
          LIBRARY DESTINATION ${QUEDRA_SPEECH_LIBRARY_DIR} NAMELINK_SKIP)
  install(EXPORT ${package}Targets NAMESPACE ${package}:: DESTINATION ${destination} COMPONENT speech)
  set(version_file ${CMAKE_BINARY_DIR}/speech-package/${package}ConfigVersion.cmake)
  write_basic_package_version_file(${version_file} VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/speech/${package}Config.cmake ${version_file}
          DESTINATION ${destination} COMPONENT speech)
endfunction()

# The empty libraries that stand in for what libtorch names but does not use
# (cmake/TorchRuntime.cmake) go with platform's ml layer, which links them.
get_property(torch_stubs GLOBAL PROPERTY QUEDRA_TORCH_STUBS)
set(platform_targets core=core net=net audio=audio ml=ml)
list(TRANSFORM platform_targets PREPEND platform_)
foreach(stub ${torch_stubs})
  string(REPLACE "quedra_" "" exported ${stub})
  list(APPEND platform_targets ${stub}=${exported})
endforeach()
quedra_speech_package(QuedraPlatform TARGETS ${platform_targets})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/speech/QuedraPkgConfigDependency.cmake
        DESTINATION lib/cmake/QuedraPlatform COMPONENT speech)
quedra_speech_package(TextProcessing TARGETS text_processing=TextProcessing)
quedra_speech_package(Tallow TARGETS tallow=Tallow)
quedra_speech_package(Susurra TARGETS susurra=Susurra)
quedra_speech_package(Rivulet TARGETS rivulet=Rivulet)

# Headers: each package's tree without its private detail/ folders, the text normalizer's
# public folder, and the converter's names generated at configure time.
foreach(folder platform/core platform/net platform/audio platform/ml Tallow Susurra Rivulet)
  get_filename_component(parent ${folder} DIRECTORY)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} DESTINATION ${QUEDRA_SPEECH_INCLUDE_DIR}/${parent}
          COMPONENT speech FILES_MATCHING PATTERN "*.hpp" PATTERN "*.h" PATTERN detail EXCLUDE)
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/text_processing/include/ DESTINATION ${QUEDRA_SPEECH_INCLUDE_DIR}
        COMPONENT speech)
install(FILES ${CMAKE_BINARY_DIR}/generated/platform/contract/ConverterContract.hpp
        DESTINATION ${QUEDRA_SPEECH_INCLUDE_DIR}/platform/contract COMPONENT speech)
# A few public headers hold a member of a type from detail/ (a decode's scope, the network
# path's sources): those detail headers, and the ones they include in turn, are installed
# too. Found when installing, from the headers installed, so the list is never stale.
install(CODE "set(quedra_source_dir [[${CMAKE_SOURCE_DIR}]])
              set(quedra_include_dir [[${QUEDRA_SPEECH_INCLUDE_DIR}]])" COMPONENT speech)
install(CODE [[
  # file(INSTALL) puts DESTDIR before the destination itself; reading needs it given.
  set(destination "${CMAKE_INSTALL_PREFIX}/${quedra_include_dir}")
  set(root "$ENV{DESTDIR}${destination}")
  file(GLOB_RECURSE pending "${root}/*.hpp" "${root}/*.h")
  set(installed)
  while(pending)
    list(POP_FRONT pending header)
    file(STRINGS "${header}" lines REGEX "^#include \"[^\"]*/detail/[^\"]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      list(FIND installed "${included}" found)  # (install scripts run without IN_LIST)
      if(found EQUAL -1)
        list(APPEND installed "${included}")
        get_filename_component(folder "${destination}/${included}" DIRECTORY)
        file(INSTALL "${quedra_source_dir}/${included}" DESTINATION "${folder}")
        list(APPEND pending "${root}/${included}")
      endif()
    endforeach()
  endwhile()
]] COMPONENT speech)

# The tools: der scores a diarization against a reference, vad-segments prints the speech
# segments of a recording. Built with the tests or the benchmarks (bench/).
foreach(tool der vad-segments)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin COMPONENT speech)
  endif()
endforeach()
