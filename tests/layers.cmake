# The layers as the build keeps them, read from a build's compile commands
# (compile_commands.json): each layer's target reaches exactly the headers
# of the layers it depends on, compiles only the sources of its own folder,
# and every source in a layer's folder is compiled by that layer; and no
# portable source asks which machine it is built for.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... [-DMACHINE=host|dos|web] -P layers.cmake
#
# A target's reach is probed with its own compile command on a source of
# __has_include tests, one a header of each layer below; a header must be
# found exactly when the table below says the layer may include it.
cmake_minimum_required(VERSION 3.20)
if(NOT MACHINE)
  set(MACHINE host)
endif()

# The probes: a header of each layer, by the name its users include.
set(probe_names textscreen/services.h machine.h pc_core.h pc_internal.h front.h dos.h web.h
                textscreen/runtime.h runtime_internal.h textscreen/console.h console_internal.h
                textscreen/screen_unit.h screen_internal.h demo.h screen_picture.h
                textscreen/headless.h)
set(names textscreen/services.h)
set(seam ${names} machine.h)
set(runtime textscreen/runtime.h)
set(console ${runtime} textscreen/console.h)
set(screen ${console} textscreen/screen_unit.h)
set(pc_machine ${seam} pc_core.h)

# layer(TARGET FOLDER MACHINES REACH...): TARGET compiles the sources of
# FOLDER (not of a folder below) and reaches the probes REACH (its own and
# its dependencies'), on the machines MACHINES (host;dos;web).
set(layers "")
macro(layer target folder machines)
  list(APPEND layers ${target})
  set(folder_of_${target} ${folder})
  set(machines_of_${target} ${machines})
  set(reach_of_${target} ${ARGN})
endmacro()
layer(textscreen_pc platform/pc "host;web" ${pc_machine} pc_internal.h)
layer(textscreen_host platform/host host ${pc_machine} front.h textscreen/headless.h)
layer(dos_machine platform/dos dos ${seam} dos.h)
layer(web_machine platform/web web ${pc_machine} web.h)
layer(textscreen_runtime platform/runtime "host;dos;web" ${seam} ${runtime} runtime_internal.h)
layer(textscreen_console platform/console "host;dos;web" ${seam} ${console} runtime_internal.h
      console_internal.h)
layer(textscreen_screen screen "host;dos;web" ${seam} ${screen} runtime_internal.h console_internal.h
      screen_internal.h)
layer(demo_body demo "host;dos;web" ${names} ${screen} demo.h)
layer(example_programs examples "host;dos;web" ${names} ${screen})
layer(textscreen_terminal platform/host/terminal host ${pc_machine} front.h)
layer(textscreen_picture platform/host/picture host ${pc_machine} front.h screen_picture.h)
layer(textscreen_headless platform/host host ${pc_machine} ${screen} front.h screen_picture.h
      textscreen/headless.h)
layer(take_picture tools host ${pc_machine} ${screen} front.h screen_picture.h textscreen/headless.h
      demo.h)
# Other programs of a layer's folder: the demo's entry point, the tools.
set(also_of_demo demo)
set(also_of_tools compare_pictures psf_to_cp437 look_js pc_keys_js)
# Where the machine's choice may be asked: nowhere in the portable layers,
# nor in the platform's own folder (what is there serves every machine).
set(portable_folders platform/runtime platform/console screen demo examples)

set(failures "")
macro(fail text)
  list(APPEND failures "${text}")
endmacro()

file(READ ${BUILD_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
# Each command's target, source (relative to SOURCE_DIR) and command line.
set(entries "")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  string(JSON command GET "${commands}" ${i} command)
  if(NOT command MATCHES "CMakeFiles/([^/]+)\\.dir/")
    continue()
  endif()
  set(target ${CMAKE_MATCH_1})
  cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE relative)
  set(command_of_${target} "${command}")
  set(file_of_${target} "${file}")
  list(APPEND sources_of_${target} ${relative})
  list(APPEND all_sources "${relative}|${target}")
endforeach()

set(work ${BUILD_DIR}/layers_probe)
file(MAKE_DIRECTORY ${work})
foreach(target ${layers})
  set(folder ${folder_of_${target}})
  set(reach ${reach_of_${target}})
  if(NOT MACHINE IN_LIST machines_of_${target})
    continue()
  endif()
  if(NOT DEFINED command_of_${target})
    fail("${target}: no source of it in ${BUILD_DIR}'s compile commands")
    continue()
  endif()
  # Its sources in its folder (a folder of its own, not a folder below).
  foreach(source ${sources_of_${target}})
    cmake_path(GET source PARENT_PATH parent)
    if(NOT parent STREQUAL folder)
      fail("${target} compiles ${source}, outside its folder ${folder}")
    endif()
  endforeach()
  list(APPEND owners_of_${folder} ${target} ${also_of_${folder}})

  # Its reach: one probe, an #error for each header found where it should
  # not be or not found where it should.
  set(probe "")
  foreach(name ${probe_names})
    if(name IN_LIST reach)
      string(APPEND probe "#if !__has_include(\"${name}\")\n#error \"out of reach: ${name}\"\n#endif\n")
    else()
      string(APPEND probe "#if __has_include(\"${name}\")\n#error \"within reach: ${name}\"\n#endif\n")
    endif()
  endforeach()
  file(WRITE ${work}/${target}.cpp "${probe}")
  separate_arguments(arguments UNIX_COMMAND "${command_of_${target}}")
  # The command with the probe for its source, checked only.
  set(probe_command "")
  set(skip FALSE)
  foreach(argument ${arguments})
    if(skip)
      set(skip FALSE)
    elseif(argument STREQUAL "-o" OR argument STREQUAL "-c")
      set(skip TRUE)
    elseif(NOT argument STREQUAL file_of_${target})
      list(APPEND probe_command "${argument}")
    endif()
  endforeach()
  execute_process(COMMAND ${probe_command} -fsyntax-only ${work}/${target}.cpp
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  string(REGEX MATCHALL "(out of|within) reach: [A-Za-z0-9_./]+" found "${out}")
  list(REMOVE_DUPLICATES found)
  foreach(line ${found})
    fail("${target} (${folder}): ${line}")
  endforeach()
  if(NOT status EQUAL 0 AND NOT found)
    fail("${target}: the probe did not compile: ${out}")
  endif()
endforeach()

# Every source compiled from a layer's folder is compiled by that layer (a
# tool or a test may compile it too): a program of another layer has a
# folder of its own.
foreach(entry ${all_sources})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 target)
  cmake_path(GET source PARENT_PATH parent)
  if(DEFINED owners_of_${parent})
    set(owned FALSE)
    foreach(owner ${owners_of_${parent}})
      if(source IN_LIST sources_of_${owner})
        set(owned TRUE)
      endif()
    endforeach()
    if(NOT owned)
      fail("${source} is compiled by ${target}, not by its folder's layer (${owners_of_${parent}})")
    endif()
  endif()
endforeach()

# The portable layers run the same code on every machine.
file(GLOB portable_files ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
foreach(folder ${portable_folders})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  list(APPEND portable_files ${files})
endforeach()
foreach(path ${portable_files})
  file(STRINGS ${path} asking REGEX "TEXTSCREEN_MACHINE_")
  if(asking)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${SOURCE_DIR})
    fail("${path} asks which machine it is built for: ${asking}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "layers (${MACHINE}):\n  ${text}")
endif()
message(STATUS "layers (${MACHINE}): every layer reaches what it depends on and nothing else")
