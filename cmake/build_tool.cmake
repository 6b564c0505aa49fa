# A tool the build runs to write files (look.js, keys.js, the PC's font): a
# program of the build machine. A native build makes it a target of its own;
# a cross build (DOS, the web) compiles it with the build machine's compiler,
# not the target's.
#
#   build_tool(NAME SOURCES source... [HEADERS header...] [INCLUDES directory...]
#              [LIBRARIES name...])
#
# sets NAME_command (the program to run) and NAME_dependency (what a command
# running it depends on) in the caller's scope. HEADERS are the headers it
# includes, which the cross build's compilation waits on; LIBRARIES are plain
# names (z).
function(build_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;HEADERS;INCLUDES;LIBRARIES")
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${arg_SOURCES})
    target_include_directories(${name} PRIVATE ${arg_INCLUDES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    project_warnings(${name})
    set(${name}_command $<TARGET_FILE:${name}> PARENT_SCOPE)
    set(${name}_dependency ${name} PARENT_SCOPE)
  else()
    find_program(SCREEN_HOST_CXX NAMES c++ clang++ g++ REQUIRED)
    set(tool ${CMAKE_CURRENT_BINARY_DIR}/${name})
    list(TRANSFORM arg_INCLUDES PREPEND -I OUTPUT_VARIABLE include_flags)
    list(TRANSFORM arg_LIBRARIES PREPEND -l OUTPUT_VARIABLE library_flags)
    add_custom_command(OUTPUT ${tool}
                       COMMAND ${SCREEN_HOST_CXX} -std=c++20 -O1 ${include_flags} ${arg_SOURCES}
                               -o ${tool} ${library_flags}
                       DEPENDS ${arg_SOURCES} ${arg_HEADERS} VERBATIM)
    set(${name}_command ${tool} PARENT_SCOPE)
    set(${name}_dependency ${tool} PARENT_SCOPE)
  endif()
endfunction()
