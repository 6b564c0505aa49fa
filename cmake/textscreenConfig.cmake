# find_package(textscreen): the screen unit as textscreen::screen.
#
# It needs a threads library, pkg-config, libtermkey and tinfo; when one is
# missing the package is not found and the message names the Debian package
# that brings it.
set(textscreen_missing "")
find_package(Threads QUIET)
if(NOT Threads_FOUND)
  list(APPEND textscreen_missing "a threads library (libc6-dev)")
endif()
find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  list(APPEND textscreen_missing "pkg-config (pkg-config)")
else()
  pkg_check_modules(textscreen_termkey QUIET IMPORTED_TARGET termkey)
  if(NOT textscreen_termkey_FOUND)
    list(APPEND textscreen_missing "libtermkey (libtermkey-dev)")
  endif()
  pkg_check_modules(textscreen_tinfo QUIET IMPORTED_TARGET tinfo)
  if(NOT textscreen_tinfo_FOUND)
    list(APPEND textscreen_missing "tinfo (libncurses-dev)")
  endif()
endif()
if(textscreen_missing)
  list(JOIN textscreen_missing ", " textscreen_missing)
  set(textscreen_FOUND FALSE)
  set(textscreen_NOT_FOUND_MESSAGE
      "textscreen needs what this system lacks: ${textscreen_missing}. Install the Debian packages named in brackets.")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/textscreenTargets.cmake)
