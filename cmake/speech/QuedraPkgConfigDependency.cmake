# quedra_pkg_config_dependency(<prefix> <module>)
# PkgConfig::<prefix> for a package's link interface, from the pkg-config module <module>. As
# with find_dependency, a missing module makes the package that asked not found.
macro(quedra_pkg_config_dependency prefix module)
  find_dependency(PkgConfig)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    set(${CMAKE_FIND_PACKAGE_NAME}_NOT_FOUND_MESSAGE
        "${CMAKE_FIND_PACKAGE_NAME} could not be found because its dependency ${module} (pkg-config) was not found.")
    set(${CMAKE_FIND_PACKAGE_NAME}_FOUND FALSE)
    return()
  endif()
endmacro()
