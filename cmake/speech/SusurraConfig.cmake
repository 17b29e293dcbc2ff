# find_package(Susurra): the Whisper package, Susurra::Susurra.
include(CMakeFindDependencyMacro)
find_dependency(QuedraPlatform CONFIG PATHS ${CMAKE_CURRENT_LIST_DIR}/.. NO_DEFAULT_PATH)
find_dependency(Tallow CONFIG PATHS ${CMAKE_CURRENT_LIST_DIR}/.. NO_DEFAULT_PATH)
find_dependency(nlohmann_json)
find_dependency(ICU COMPONENTS uc)
find_dependency(ZLIB)
include(${CMAKE_CURRENT_LIST_DIR}/SusurraTargets.cmake)
