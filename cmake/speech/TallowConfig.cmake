# find_package(Tallow): the Whisper support library, Tallow::Tallow.
include(CMakeFindDependencyMacro)
find_dependency(QuedraPlatform CONFIG PATHS ${CMAKE_CURRENT_LIST_DIR}/.. NO_DEFAULT_PATH)
find_dependency(nlohmann_json)
find_dependency(ICU COMPONENTS uc i18n)
find_dependency(OpenSSL)
include(${CMAKE_CURRENT_LIST_DIR}/TallowTargets.cmake)
