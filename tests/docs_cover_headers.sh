#!/usr/bin/env bash
# Every name a program can use from the installed headers is in the docs: each
# function, constant, variable, type, concept and macro declared in
# platform/include, platform/runtime/include, platform/console/include,
# screen/include and platform/host/include (as cmake/install.cmake installs
# them) appears in code in docs/*.md (a code span or a code block). Names inside namespaces detail and host, and
# inside function bodies, are the library's own. Fields of structs are not
# looked for.
#   docs_cover_headers.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
# Declared in a public header for the macros' sake, not for programs.
internal="keep_arguments run_in_terminal machine_end_process"

headers=$(find "$source_dir"/platform/include/textscreen "$source_dir"/platform/runtime/include/textscreen \
               "$source_dir"/platform/console/include/textscreen "$source_dir"/screen/include/textscreen \
               "$source_dir"/platform/host/include/textscreen -name '*.h' | sort)
[ -n "$headers" ] || { echo "docs_cover_headers: no headers found" >&2; exit 1; }

# The declared names, one a line: braces are followed character by character,
# and only text outside function bodies, initialisers and the hidden
# namespaces is read.
names=$(awk '
  function kind_of(statement) {
    if (statement ~ /namespace[ \t]+(detail|host)([^A-Za-z0-9_]|$)/) return "hidden"
    if (statement ~ /namespace/) return "scope"
    if (statement ~ /(^|[^A-Za-z0-9_])(struct|union|class|enum)([^A-Za-z0-9_]|$)/) return "scope"
    return "hidden"
  }
  function emit(name) {
    if (name !~ /^(if|for|while|switch|return|sizeof|static_assert|static_cast|reinterpret_cast|const_cast|decltype|requires|noexcept|alignas|alignof|operator|defined|__attribute__)$/)
      print name
  }
  FNR == 1 { depth = 0; hidden = 0; statement = ""; continued = 0; initialising = 0 }
  {
    line = $0
    # Preprocessor lines and their continuations: only a #define names anything.
    if (continued || line ~ /^[ \t]*#/) {
      if (!continued && match(line, /^[ \t]*#[ \t]*define[ \t]+[A-Za-z_][A-Za-z0-9_]*/)) {
        define = substr(line, RSTART, RLENGTH); sub(/.*define[ \t]+/, "", define); print define
      }
      continued = line ~ /\\$/
      next
    }
    sub(/\/\/.*/, "", line)
    visible = ""
    for (i = 1; i <= length(line); i++) {
      c = substr(line, i, 1)
      if (c == "{") {
        kind[++depth] = kind_of(statement)
        if (kind[depth] == "hidden") hidden++
        statement = ""; visible = visible " "
      } else if (c == "}") {
        if (depth > 0 && kind[depth] == "hidden") hidden--
        if (depth > 0) depth--
        statement = ""; visible = visible " "
      } else {
        if (hidden == 0) visible = visible c
        statement = (c == ";") ? "" : statement c
      }
    }
    statement = statement " "
    # A constructor initialiser list, up to the body that ends it.
    if (visible ~ /^[ \t]*:/) initialising = 1
    if (initialising) { if (line ~ /\{/) initialising = 0; next }
    rest = visible
    while (match(rest, /(^|[ \t*&])[A-Za-z_][A-Za-z0-9_]*\(/)) {
      name = substr(rest, RSTART, RLENGTH - 1); sub(/^[ \t*&]/, "", name); emit(name)
      rest = substr(rest, RSTART + RLENGTH)
    }
    if (visible ~ /^[ \t]*(static[ \t]+)?(inline[ \t]+)?constexpr[ \t]/ && visible !~ /\(/) {
      rest = visible
      while (match(rest, /[A-Za-z_][A-Za-z0-9_]*[ \t]*=/)) {
        name = substr(rest, RSTART, RLENGTH); sub(/[ \t]*=$/, "", name); emit(name)
        rest = substr(rest, RSTART + RLENGTH)
      }
    }
    if (visible ~ /^[ \t]*extern[ \t]/ && visible !~ /extern[ \t]+"/ && match(visible, /[A-Za-z_][A-Za-z0-9_]*[ \t]*;/)) {
      name = substr(visible, RSTART, RLENGTH); sub(/[ \t]*;$/, "", name); emit(name)
    }
    if (match(visible, /using[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*=/)) {
      name = substr(visible, RSTART, RLENGTH); sub(/^using[ \t]+/, "", name); sub(/[ \t]*=$/, "", name); emit(name)
    }
    rest = visible
    gsub(/template[ \t]*<[^>]*>/, "", rest)    # its parameters are no types of the library
    while (match(rest, /(struct|union|class|concept)[ \t]+[A-Za-z_][A-Za-z0-9_]*/)) {
      name = substr(rest, RSTART, RLENGTH); sub(/^[a-z]+[ \t]+/, "", name); emit(name)
      rest = substr(rest, RSTART + RLENGTH)
    }
  }
' $headers | sort -u)

# The code of the docs: fenced blocks whole, and the code spans of the rest.
code=$(awk '
  /^```/ { fenced = !fenced; next }
  fenced { print; next }
  { rest = $0
    while (match(rest, /`[^`]+`/)) { print substr(rest, RSTART + 1, RLENGTH - 2); rest = substr(rest, RSTART + RLENGTH) } }
' "$source_dir"/docs/*.md)

missing=()
count=0
for name in $names; do
  case " $internal " in *" $name "*) continue ;; esac
  count=$((count + 1))
  grep -qwF -- "$name" <<<"$code" || missing+=("$name")
done
if ((${#missing[@]})); then
  echo "docs_cover_headers: not in the code of docs/*.md: ${missing[*]}" >&2
  exit 1
fi
((count > 100)) || { echo "docs_cover_headers: only $count names found in the headers" >&2; exit 1; }
echo "docs_cover_headers: all $count names of the installed headers are in the docs"
