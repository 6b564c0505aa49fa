# The installed package: the screen unit with its console, run time and the
# host's emulated PC, for programs of their own, as a CMake package
# (find_package(textscreen 0.2), target textscreen::screen) and a pkg-config
# file (textscreen.pc); and the headless runs and pictures for their tests
# (textscreen::headless, textscreen-headless.pc). Only the public headers are
# installed, under include/textscreen.
#
# Each installed library has one name, NAME: the target textscreen_NAME of
# this build, the archive libtextscreen_NAME.a, and textscreen::NAME in the
# CMake package. Programs link textscreen::screen (and, for their tests,
# textscreen::headless); the others come with them.
#
# Installed libraries are ordinary object code that any compiler and linker
# take. With link-time optimisation on (a Release build), the in-tree
# libraries hold the compiler's bitcode for the project's own executables, so
# each installed library is a twin built from the same sources without it
# (textscreen_NAME_plain, installed under the same name).

set(installed_names names runtime console screen pc host terminal picture headless)
list(TRANSFORM installed_names PREPEND textscreen_ OUTPUT_VARIABLE installed_libraries)
set(twinned_libraries "")
foreach(library ${installed_libraries})
  get_target_property(type ${library} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    list(APPEND twinned_libraries ${library})
  endif()
endforeach()

if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  set(twin _plain)
  foreach(library ${twinned_libraries})
    get_target_property(sources ${library} SOURCES)
    get_target_property(source_dir ${library} SOURCE_DIR)
    set(absolute_sources "")
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
      list(APPEND absolute_sources ${source})
    endforeach()
    add_library(${library}${twin} STATIC ${absolute_sources})
    set_target_properties(${library}${twin} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES
                     INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS
                     INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_OPTIONS LINK_LIBRARIES
                     INTERFACE_LINK_LIBRARIES)
      get_target_property(value ${library} ${property})
      if(value)
        # A library named alone or inside a generator expression ($<LINK_ONLY:...>).
        foreach(other ${twinned_libraries})
          list(TRANSFORM value REPLACE "(^|:)${other}(>|$)" "\\1${other}${twin}\\2")
        endforeach()
        set_property(TARGET ${library}${twin} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    add_dependencies(${library}${twin} ${library}) # what it waits for, generated headers too
  endforeach()
else()
  set(twin "")
endif()

set(installed_targets "")
foreach(library name IN ZIP_LISTS installed_libraries installed_names)
  if(library IN_LIST twinned_libraries)
    set(library ${library}${twin})
  endif()
  set_target_properties(${library} PROPERTIES OUTPUT_NAME textscreen_${name} EXPORT_NAME ${name})
  list(APPEND installed_targets ${library})
endforeach()
# The headers are C++20: a program's own build gets the standard from the
# package, whatever its CMAKE_CXX_STANDARD says (or without one).
target_compile_features(textscreen_names INTERFACE cxx_std_20)

install(TARGETS ${installed_targets} EXPORT textscreenTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY platform/include/textscreen platform/runtime/include/textscreen
                  platform/console/include/textscreen screen/include/textscreen
                  platform/host/include/textscreen DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/textscreen)
include(CMakePackageConfigHelpers)
# 0.x: a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/textscreenConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(EXPORT textscreenTargets NAMESPACE textscreen:: DESTINATION ${package_dir})
install(FILES cmake/textscreenConfig.cmake ${PROJECT_BINARY_DIR}/textscreenConfigVersion.cmake
        DESTINATION ${package_dir})

# pkg-config: the prefix found from the file's own place, so that the tree can be
# installed anywhere (cmake --install --prefix).
file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
# In link order: each archive before those it calls.
set(pc_libraries "textscreen_screen -ltextscreen_console -ltextscreen_runtime -ltextscreen_host \
-ltextscreen_pc -ltextscreen_terminal")
configure_file(cmake/textscreen.pc.in ${PROJECT_BINARY_DIR}/textscreen.pc @ONLY)
configure_file(cmake/textscreen-headless.pc.in ${PROJECT_BINARY_DIR}/textscreen-headless.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/textscreen.pc ${PROJECT_BINARY_DIR}/textscreen-headless.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
