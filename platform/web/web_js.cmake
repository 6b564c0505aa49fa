# Writes the JavaScript half's view of the C++ headers and of the link, so
# that none can drift from the C++ side:
#   link.js   the link record (web.h's WebLink) and the drive's records
#             (WebDriveCall, WebDriveEntry) as 32-bit word indexes, in field
#             order, and the drive's operations; web.h asserts the offsets and
#             the sizes that this order gives, so a field of another size
#             fails the C++ build
#   cp437.js  code page 437's glyphs by byte (textscreen/cp437.h)
#   bios_data.js  the BIOS data area's offsets (textscreen/bios_data_area.h
#             and platform/pc/seam/bios_data.h)
#   dos.js    DOS's error codes and the drive's (textscreen/services.h,
#             platform/pc/include/pc_drive.h)
# and memory.js, the pages of the memory the programs are linked for (given
# by platform/web/CMakeLists.txt, as the link's options).
#   cmake -DLINK_HEADER=... -DCP437_HEADER=... -DBIOS_DATA_AREA_HEADER=...
#         -DBIOS_DATA_HEADER=... -DSERVICES_HEADER=... -DPC_DRIVE_HEADER=...
#         -DMEMORY_INITIAL_PAGES=... -DMEMORY_MAXIMUM_PAGES=...
#         -DOUTPUT_DIR=... -P web_js.cmake
function(camel_case name out)
  string(REPLACE "_" ";" words "${name}")
  set(camel "")
  foreach(word ${words})
    if(camel STREQUAL "")
      set(camel ${word})
    else()
      string(SUBSTRING ${word} 0 1 first)
      string(SUBSTRING ${word} 1 -1 rest)
      string(TOUPPER ${first} first)
      string(APPEND camel ${first}${rest})
    endif()
  endforeach()
  set(${out} ${camel} PARENT_SCOPE)
endfunction()

function(write_if_different file text)
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()

# A record of web.h as its 32-bit words by index, in field order, as
# `export const NAME` and `NAME + Words`: every field an int32_t or an
# array of them (its first word's index), or the build stops here.
function(record_words text record_name js_name out)
  string(REGEX MATCH "struct ${record_name} {[^}]*}" record "${text}")
  if(NOT record)
    message(FATAL_ERROR "No struct ${record_name} in ${LINK_HEADER}")
  endif()
  string(REGEX REPLACE "//[^\n]*" "" record "${record}")
  string(REGEX REPLACE "struct ${record_name} {(.*)}" "\\1" body "${record}")
  string(REGEX REPLACE "[ \t\n]+" " " body "${body}")
  string(REPLACE ";" "|" body "${body}")
  string(REPLACE "|" ";" fields "${body}")
  set(words "export const ${js_name} = Object.freeze({\n")
  set(index 0)
  foreach(field ${fields})
    string(STRIP "${field}" field)
    if(field STREQUAL "")
      continue()
    endif()
    if(NOT field MATCHES "^int32_t ([a-z_]+)(\\[([0-9]+)\\])?$")
      message(FATAL_ERROR "${record_name} field '${field}': the JavaScript half reads int32_t words only")
    endif()
    set(length 1)
    if(CMAKE_MATCH_3)
      set(length ${CMAKE_MATCH_3})
    endif()
    camel_case(${CMAKE_MATCH_1} camel)
    string(APPEND words "  ${camel}: ${index},\n")
    math(EXPR index "${index} + ${length}")
  endforeach()
  string(APPEND words "});\nexport const ${js_name}Words = ${index};\n")
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

# The link record, the drive's call record and its listing's entries, and
# the drive's operations, by the order of web.h's enum.
file(READ ${LINK_HEADER} text)
record_words("${text}" WebLink link link_words)
record_words("${text}" WebDriveCall driveCall call_words)
record_words("${text}" WebDriveEntry driveEntry entry_words)
string(REGEX MATCH "enum class WebDriveOperation : int32_t {[^}]*}" operations "${text}")
string(REGEX MATCHALL "[a-z_]+," operations "${operations}")
if(NOT operations)
  message(FATAL_ERROR "No enum class WebDriveOperation in ${LINK_HEADER}")
endif()
set(operation_words "export const driveOperations = Object.freeze({\n")
set(index 0)
foreach(operation ${operations})
  string(REPLACE "," "" operation ${operation})
  camel_case(${operation} camel)
  string(APPEND operation_words "  ${camel}: ${index},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND operation_words "});\n")
string(CONCAT out "// Made by the build from platform/web/web.h: the link record's and the\n"
        "// drive's records' 32-bit words by index, and the drive's operations.\n"
        "// Do not edit.\n" "${link_words}" "${call_words}" "${entry_words}" "${operation_words}")
write_if_different(${OUTPUT_DIR}/link.js "${out}")

# Code page 437: the glyphs of 01h-1Fh and 7Fh-FFh from the header's tables,
# ASCII between, 00h a space.
file(READ ${CP437_HEADER} text)
string(REGEX MATCH "cp437_low_glyphs\\[32\\] = {[^}]*}" low "${text}")
string(REGEX MATCH "cp437_high_glyphs\\[129\\] = {[^}]*}" high "${text}")
string(REGEX MATCHALL "0x[0-9A-Fa-f]+" low "${low}")
string(REGEX MATCHALL "0x[0-9A-Fa-f]+" high "${high}")
list(LENGTH low low_count)
list(LENGTH high high_count)
if(NOT low_count EQUAL 32 OR NOT high_count EQUAL 129)
  message(FATAL_ERROR "Code page 437 tables not found in ${CP437_HEADER}")
endif()
list(REMOVE_AT low 0)
set(codes 0x20 ${low})
foreach(code RANGE 32 126)
  list(APPEND codes ${code})
endforeach()
list(APPEND codes ${high})
set(line "")
string(CONCAT out "// Made by the build from textscreen/cp437.h: the Unicode code point of\n"
        "// each byte's glyph in code page 437 (00h: a space). Do not edit.\n"
        "export const cp437CodePoints = Object.freeze([\n")
set(count 0)
foreach(code ${codes})
  math(EXPR code "${code}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND line " ${code},")
  math(EXPR count "${count} + 1")
  if(count EQUAL 8)
    string(APPEND out " ${line}\n")
    set(line "")
    set(count 0)
  endif()
endforeach()
string(APPEND out "]);\n")
write_if_different(${OUTPUT_DIR}/cp437.js "${out}")

# The BIOS data area: every `bda_` constant of both headers, as `bda.camelCase`.
set(lines "")
foreach(header ${BIOS_DATA_AREA_HEADER} ${BIOS_DATA_HEADER})
  file(READ ${header} text)
  string(REGEX MATCHALL "constexpr uint16_t bda_[a-z_]+ = 0x[0-9A-Fa-f]+" found "${text}")
  if(NOT found)
    message(FATAL_ERROR "No bda_ offsets in ${header}")
  endif()
  list(APPEND lines ${found})
endforeach()
string(CONCAT out "// Made by the build from textscreen/bios_data_area.h and platform/pc/seam/bios_data.h:\n"
       "// the BIOS data area's offsets from 0040:0000 (segment: its segment). Do not edit.\n"
       "export const bda = Object.freeze({\n")
foreach(line ${lines})
  string(REGEX REPLACE "constexpr uint16_t bda_([a-z_]+) = (0x[0-9A-Fa-f]+)" "\\1" name "${line}")
  string(REGEX REPLACE "constexpr uint16_t bda_([a-z_]+) = (0x[0-9A-Fa-f]+)" "\\2" value "${line}")
  camel_case(${name} camel)
  string(TOLOWER ${value} value)
  string(APPEND out "  ${camel}: ${value},\n")
endforeach()
string(APPEND out "});\n")
write_if_different(${OUTPUT_DIR}/bios_data.js "${out}")

# The memory: the 64 KiB pages a program starts with and may grow to.
if(NOT MEMORY_INITIAL_PAGES MATCHES "^[0-9]+$" OR NOT MEMORY_MAXIMUM_PAGES MATCHES "^[0-9]+$")
  message(FATAL_ERROR "No memory pages given (MEMORY_INITIAL_PAGES, MEMORY_MAXIMUM_PAGES)")
endif()
string(CONCAT out "// Made by the build from platform/web/CMakeLists.txt: the pages of 64 KiB\n"
       "// of the shared memory the programs are linked for. Do not edit.\n"
       "export const memoryPages = Object.freeze({ initial: ${MEMORY_INITIAL_PAGES}, "
       "maximum: ${MEMORY_MAXIMUM_PAGES} });\n")
write_if_different(${OUTPUT_DIR}/memory.js "${out}")

# DOS's codes the drive answers with: `dosError` (dos_error_), `critical`
# (critical_, the errors' codes), `open` (open_, the access) from
# textscreen/services.h, and `pcDrive` (pc_drive_) from pc_drive.h.
string(CONCAT out "// Made by the build from textscreen/services.h and platform/pc/include/pc_drive.h:\n"
       "// the codes of DOS's errors and of the drive's calls. Do not edit.\n")
foreach(group "dos_error_:dosError:${SERVICES_HEADER}" "critical_:critical:${SERVICES_HEADER}"
              "open_:open:${SERVICES_HEADER}" "pc_drive_:pcDrive:${PC_DRIVE_HEADER}")
  string(REPLACE ":" ";" group "${group}")
  list(GET group 0 prefix)
  list(GET group 1 js_name)
  list(GET group 2 header)
  file(READ ${header} text)
  string(REGEX MATCHALL "constexpr u?int[0-9]+_t ${prefix}[a-z_]+ = (0x[0-9A-Fa-f]+|[0-9]+)" found "${text}")
  if(NOT found)
    message(FATAL_ERROR "No ${prefix} constants in ${header}")
  endif()
  string(APPEND out "export const ${js_name} = Object.freeze({\n")
  foreach(line ${found})
    string(REGEX REPLACE ".* ${prefix}([a-z_]+) = (.*)" "\\1" name "${line}")
    string(REGEX REPLACE ".* ${prefix}([a-z_]+) = (.*)" "\\2" value "${line}")
    if(prefix STREQUAL "critical_" AND name MATCHES "^answer_")
      continue() # the handler's answers: the core's alone
    endif()
    camel_case(${name} camel)
    math(EXPR value "${value}")
    string(APPEND out "  ${camel}: ${value},\n")
  endforeach()
  string(APPEND out "});\n")
endforeach()
write_if_different(${OUTPUT_DIR}/dos.js "${out}")
