#!/usr/bin/env bash
# Every link of README.md and docs/*.md to a file of the tree (a page, a
# picture) leads to a file that is there, and every #anchor to a heading of
# that page (as the heading's words make it: lower case, punctuation dropped,
# blanks as hyphens). Links to other sites are not followed.
#   docs_links.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
cd "$source_dir"

# The anchors of a page's headings, one a line.
anchors() {
  awk '/^```/ { fenced = !fenced } !fenced && /^#+ / { sub(/^#+ /, ""); print }' "$1" |
    tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

broken=()
links=0
for page in README.md docs/*.md; do
  # The targets of [text](target) and ![text](target), outside code blocks.
  targets=$(awk '/^```/ { fenced = !fenced; next } !fenced' "$page" |
    grep -o '\]([^) ]*)' | sed 's/^](//; s/)$//' || true)
  for target in $targets; do
    case "$target" in http://* | https://* | mailto:*) continue ;; esac
    links=$((links + 1))
    file=${target%%#*} anchor=""
    [[ "$target" == *"#"* ]] && anchor=${target#*#}
    if [ -z "$file" ]; then
      path=$page
    else
      path=$(dirname "$page")/$file
    fi
    if [ ! -e "$path" ]; then
      broken+=("$page: $target (no $path)")
    elif [ -n "$anchor" ] && ! anchors "$path" | grep -qxF -- "$anchor"; then
      broken+=("$page: $target (no heading #$anchor in $path)")
    fi
  done
done
if ((${#broken[@]})); then
  printf 'docs_links: broken link: %s\n' "${broken[@]}" >&2
  exit 1
fi
((links > 20)) || { echo "docs_links: only $links links found" >&2; exit 1; }
echo "docs_links: all $links links of the README and docs/ lead somewhere"
