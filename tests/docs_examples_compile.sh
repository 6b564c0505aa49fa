#!/usr/bin/env bash
# Every C++ example of README.md and docs/*.md compiles against the public
# headers, warnings as errors. A block whose first line names a file
# ("// hello.cpp: ...") is a whole file; any other is a fragment of a
# function, compiled inside one, after every public header and
# `using namespace textscreen;` (and textscreen::headless in testing.md).
# Errors name the page and its line.
#   docs_examples_compile.sh COMPILER SOURCE_DIR
set -euo pipefail
compiler=$1 source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The public headers' folders, as cmake/install.cmake installs them; the
# headless ones (the last) come in through headless_gtest.h.
include_dirs=(platform/include platform/runtime/include platform/console/include screen/include
              platform/host/include)
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror "${include_dirs[@]/#/-I$source_dir/}")

files=0 fragments=0 failed=0
for page in "$source_dir"/README.md "$source_dir"/docs/*.md; do
  name=${page#"$source_dir"/}
  prelude=$work/prelude.cpp
  {
    for dir in "${include_dirs[@]:0:4}"; do
      for header in "$source_dir/$dir"/textscreen/*.h; do
        echo "#include <textscreen/$(basename "$header")>"
      done
    done
    echo '#include <textscreen/headless_gtest.h>'
    printf '#include <%s>\n' array span string string_view vector
    echo 'using namespace textscreen;'
    [ "$name" = docs/testing.md ] && echo 'using namespace textscreen::headless;'
  } >"$prelude"
  # Splits the page's cpp blocks: whole files apart, fragments into one file,
  # each with #line pointing back at the page.
  rm -f "$work"/file-*.cpp
  cp "$prelude" "$work/fragments.cpp"
  awk -v page="$name" -v work="$work" -v out="$work/fragments.cpp" '
    /^```cpp$/ { inside = 1; first = 1; start = FNR + 1; next }
    inside && /^```$/ {
      if (whole) close(target); else print "}" >> out
      inside = 0; whole = 0; next
    }
    inside && first {
      first = 0
      if ($0 ~ /^\/\/ [A-Za-z0-9_]+\.cpp/) {
        whole = 1; target = sprintf("%s/file-%d.cpp", work, ++files)
        printf "#line %d \"%s\"\n", start, page > target
      } else {
        printf "[[maybe_unused]] static void example_%d() {\n#line %d \"%s\"\n", ++fragments, start, page >> out
      }
    }
    inside { if (whole) print > target; else print >> out }
    END { print fragments > (work "/count") }
  ' "$page"
  page_fragments=$(cat "$work/count")
  if ((page_fragments > 0)); then
    fragments=$((fragments + page_fragments))
    "$compiler" "${flags[@]}" "$work/fragments.cpp" || { echo "docs_examples_compile: $name: a fragment fails" >&2; failed=1; }
  fi
  for file in "$work"/file-*.cpp; do
    [ -e "$file" ] || continue
    files=$((files + 1))
    "$compiler" "${flags[@]}" "$file" || { echo "docs_examples_compile: $name: a file fails" >&2; failed=1; }
  done
done
((failed == 0)) || exit 1
((files + fragments > 20)) || { echo "docs_examples_compile: only $((files + fragments)) examples found" >&2; exit 1; }
echo "docs_examples_compile: $files whole files and $fragments fragments compile with $(basename "$compiler")"
