# find_package(Rivulet): the speech package, Rivulet::Rivulet (recognizers, diarization,
# voice activity, synthesis, the model hub and the text normalizer bridge).
include(CMakeFindDependencyMacro)
find_dependency(QuedraPlatform CONFIG PATHS ${CMAKE_CURRENT_LIST_DIR}/.. NO_DEFAULT_PATH)
find_dependency(TextProcessing CONFIG PATHS ${CMAKE_CURRENT_LIST_DIR}/.. NO_DEFAULT_PATH)
find_dependency(nlohmann_json)
find_dependency(ZLIB)
find_dependency(ICU COMPONENTS uc i18n)
find_dependency(kissfft CONFIG COMPONENTS SHARED float)
include(${CMAKE_CURRENT_LIST_DIR}/../QuedraPlatform/QuedraPkgConfigDependency.cmake)
quedra_pkg_config_dependency(LINK_GRAMMAR link-grammar)
include(${CMAKE_CURRENT_LIST_DIR}/RivuletTargets.cmake)
