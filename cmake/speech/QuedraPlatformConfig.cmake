# find_package(QuedraPlatform): the Linux layer the speech packages build on, as
# QuedraPlatform::core, ::net (libcurl), ::audio (libsndfile, libsoxr, libpulse) and ::ml
# (libtorch, oneDNN, OpenMP).
include(CMakeFindDependencyMacro)
include(${CMAKE_CURRENT_LIST_DIR}/QuedraPkgConfigDependency.cmake)
find_dependency(Threads)
find_dependency(ICU COMPONENTS uc i18n data)
find_dependency(nlohmann_json)
find_dependency(OpenSSL)
find_dependency(CURL)
quedra_pkg_config_dependency(SNDFILE sndfile)
quedra_pkg_config_dependency(SOXR soxr)
quedra_pkg_config_dependency(PULSE libpulse)
find_dependency(Torch)
find_dependency(OpenMP COMPONENTS CXX)
find_dependency(dnnl)

# ::ml links empty libraries under names libtorch needs but never uses, kept in the library
# folder: linked whether or not the linker sees a use, so that the loader takes them first.
set(CMAKE_LINK_LIBRARY_USING_QUEDRA_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>"
                                           "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_QUEDRA_NEEDED_SUPPORTED TRUE)

include(${CMAKE_CURRENT_LIST_DIR}/QuedraPlatformTargets.cmake)
