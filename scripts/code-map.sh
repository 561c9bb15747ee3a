#!/bin/sh
# Writes docs/CODE-MAP.md's text from the tree: each source file's first comment line.
#   scripts/code-map.sh [SOURCE_DIR]          the map, on standard output
#   scripts/code-map.sh --check [SOURCE_DIR]  whether docs/CODE-MAP.md is that map
# Source files are the C and C++ files, the shell scripts, the CMake files, the Makefile and
# the CI script; build folders (build, build-*, any folder with a CMakeCache.txt) are left out. A file whose
# first line (after a #! line) is not a comment stops the map: every file says what it is for.
set -eu
check=
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
src=${1:-.}
map=docs/CODE-MAP.md
export LC_ALL=C

# "folder<TAB>name" for every source file, one folder's files together, folders in tree order.
files() {
  (cd "$src" && find . \( -name .git -o -path ./build -o -path './build-*' \
                      -o -type d -exec test -e '{}/CMakeCache.txt' \; \) -prune \
                 -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.sh' \
                             -o -name '*.cmake' -o -name CMakeLists.txt -o -name Makefile \
                             -o -path './.ci/*' \) -print) |
    sed 's|^\./||' |
    awk '{ n = split($0, part, "/"); dir = substr($0, 1, length($0) - length(part[n]))
           print (dir == "" ? "." : dir) "\t" part[n] }' |
    sort -t "$(printf '\t')" -k1,1 -k2,2
}

# The file's first comment line, without its comment marks.
describe() {
  line=$(sed -n '1{/^#!/d;p;q};2{p;q}' "$1")
  case $line in
    '// '*) line=${line#// } ;;
    '/* '*) line=${line#/\* }; line=${line%\*/}; line=${line% } ;;
    '# '*) line=${line#\# } ;;
    *)
      echo "error: $1 does not start with a comment line saying what the file is for" >&2
      return 1
      ;;
  esac
  printf '%s\n' "$line"
}

generate() {
  echo "# Code map"
  echo
  echo "Every source file, by folder, with the first comment line it opens with: what the file"
  echo "is for. Written by \`make code-map\` (scripts/code-map.sh); \`make test\` fails when this"
  echo "map and the tree differ. The rooms and layers are in the README's code map."
  folder=
  tab=$(printf '\t')
  files | while IFS=$tab read -r dir name; do
    if [ "$dir" != "$folder" ]; then
      folder=$dir
      echo
      if [ "$dir" = . ]; then echo "## The top of the tree"; else echo "## \`$dir\`"; fi
      echo
    fi
    if [ "$dir" = . ]; then path=$name; else path=$dir$name; fi
    description=$(describe "$src/$path") || exit 1
    echo "- \`$name\`: $description"
  done
}

if [ -z "$check" ]; then
  generate
  exit
fi
fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
generate >"$fresh"
if ! diff -u "$src/$map" "$fresh" >&2; then
  echo "$map is not the map of the tree (above: what it says, then the tree); run make code-map" >&2
  exit 1
fi
