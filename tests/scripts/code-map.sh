#!/bin/sh
# scripts/code-map.sh on a small tree of its own: each file's first comment line under its
# folder, a build folder left out, a stale map refused with the way to mend it, and a file
# that says nothing of itself named.
#   code-map.sh SOURCE_FOLDER
script=$1/scripts/code-map.sh
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

tree=$work/tree
mkdir -p "$tree/docs" "$tree/room/inner" "$tree/build-x" "$tree/out/CMakeFiles"
printf '// The top file.\n#include "x.h"\n' >"$tree/Top.cpp"
printf '/* A C file, /* marks and all. */\nint x;\n' >"$tree/room/c.c"
printf '#!/bin/sh\n# A script, past its #! line.\nexit 0\n' >"$tree/room/run.sh"
printf '// Inner, after its folder'"'"'s files.\n' >"$tree/room/inner/In.h"
printf 'no comment here\n' >"$tree/room/notes.txt"
printf 'int junk;\n' >"$tree/build-x/Junk.cpp"
: >"$tree/out/CMakeCache.txt"
printf 'int junk;\n' >"$tree/out/CMakeFiles/Junk.cpp"

expected='## The top of the tree

- `Top.cpp`: The top file.

## `room/`

- `c.c`: A C file, /* marks and all.
- `run.sh`: A script, past its #! line.

## `room/inner/`

- `In.h`: Inner, after its folder'"'"'s files.'
if ! sh "$script" "$tree" >"$work/map" 2>"$work/errors"; then
  fail "the map of a sound tree failed: $(cat "$work/errors")"
fi
got=$(sed -n '/^## /,$p' "$work/map")
[ "$got" = "$expected" ] || fail "the map reads
$got
where it should read
$expected"

cp "$work/map" "$tree/docs/CODE-MAP.md"
sh "$script" --check "$tree" 2>"$work/errors" || fail "a current map refused: $(cat "$work/errors")"

# A file moved without a new map: the check fails, shows the change and says what to run.
mv "$tree/room/inner/In.h" "$tree/room/In.h"
if sh "$script" --check "$tree" 2>"$work/errors"; then
  fail "a map that lists a moved file at its old place passed"
fi
grep -q '^+- `In.h`' "$work/errors" || fail "the check does not show the change: $(cat "$work/errors")"
grep -q 'run make code-map' "$work/errors" || fail "the check does not say to run make code-map"

# A file whose first line is code: the map stops and names it.
printf '#include "x.h"\n' >"$tree/room/Bare.cpp"
if sh "$script" "$tree" >/dev/null 2>"$work/errors"; then
  fail "a file without a first comment line got into the map"
fi
grep -q 'room/Bare.cpp' "$work/errors" || fail "the error does not name the file: $(cat "$work/errors")"
exit $failed
