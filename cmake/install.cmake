# The installed package: the screen unit with its console, run time and the
# host's emulated PC, for programs of their own, as a CMake package
# (find_package(textscreen 0.2), target textscreen::screen) and a pkg-config
# file (textscreen.pc); and the headless runs and pictures for their tests
# (textscreen::headless, textscreen-headless.pc). Only the public headers are
# installed, under include/textscreen.
#
# Installed libraries are ordinary object code that any compiler and linker
# take. With link-time optimisation on (a Release build), the in-tree
# libraries hold the compiler's bitcode for the project's own executables, so
# each installed library is a twin built from the same sources without it.

set(installed_libraries screen_unit screen_platform host_machine host_terminal host_picture
    host_headless)
set(archive_names textscreen_screen textscreen_platform textscreen_host textscreen_terminal
    textscreen_picture textscreen_headless)

if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  set(twin _plain)
  foreach(library ${installed_libraries})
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
        foreach(other ${installed_libraries})
          list(TRANSFORM value REPLACE "^${other}$" "${other}${twin}")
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
foreach(library name IN ZIP_LISTS installed_libraries archive_names)
  set_target_properties(${library}${twin} PROPERTIES OUTPUT_NAME ${name} EXPORT_NAME ${name})
  list(APPEND installed_targets ${library}${twin})
endforeach()

add_library(textscreen INTERFACE)
set_target_properties(textscreen PROPERTIES EXPORT_NAME screen)
target_link_libraries(textscreen INTERFACE screen_unit${twin})
add_library(textscreen_headless_package INTERFACE)
set_target_properties(textscreen_headless_package PROPERTIES EXPORT_NAME headless)
target_link_libraries(textscreen_headless_package INTERFACE host_headless${twin})
# The headers are C++20: a program's own build gets the standard from the
# target, whatever its CMAKE_CXX_STANDARD says (or without one).
target_compile_features(textscreen INTERFACE cxx_std_20)
target_compile_features(textscreen_headless_package INTERFACE cxx_std_20)

install(TARGETS textscreen textscreen_headless_package ${installed_targets}
        EXPORT textscreenTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY platform/include/textscreen screen/include/textscreen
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
set(pc_libraries "textscreen_screen -ltextscreen_platform -ltextscreen_host -ltextscreen_terminal")
configure_file(cmake/textscreen.pc.in ${PROJECT_BINARY_DIR}/textscreen.pc @ONLY)
configure_file(cmake/textscreen-headless.pc.in ${PROJECT_BINARY_DIR}/textscreen-headless.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/textscreen.pc ${PROJECT_BINARY_DIR}/textscreen-headless.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
