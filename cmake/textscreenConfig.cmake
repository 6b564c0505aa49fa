# find_package(textscreen): the screen unit as textscreen::screen.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(PkgConfig)
pkg_check_modules(TERMKEY REQUIRED IMPORTED_TARGET termkey)
pkg_check_modules(TINFO REQUIRED IMPORTED_TARGET tinfo)
include(${CMAKE_CURRENT_LIST_DIR}/textscreenTargets.cmake)
