# find_package(TextProcessing): the text-normalization library, TextProcessing::TextProcessing,
# with its C interface "text_processing/tp.h".
include(CMakeFindDependencyMacro)
find_dependency(QuedraPlatform CONFIG PATHS ${CMAKE_CURRENT_LIST_DIR}/.. NO_DEFAULT_PATH)
find_dependency(ICU COMPONENTS uc)
find_dependency(ZLIB)
find_dependency(Threads)
include(${CMAKE_CURRENT_LIST_DIR}/TextProcessingTargets.cmake)
