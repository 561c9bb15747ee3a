#!/bin/sh
# make install's cmake --install into a staging folder, then make uninstall's script:
# what the install put in place goes, and with it every folder it made, while what was
# there before stays. The build folder's lists of a real install are put back after.
#   install-uninstall.sh BUILD_FOLDER SOURCE_FOLDER
build=$1
uninstall=$2/scripts/uninstall.sh
work=$(mktemp -d) || exit 1
mkdir "$work/kept"
for list in install_manifest.txt install_folders.txt; do
  [ -e "$build/$list" ] && cp -p "$build/$list" "$work/kept/"
done
restore() {
  for list in install_manifest.txt install_folders.txt; do
    if [ -e "$work/kept/$list" ]; then
      cp -p "$work/kept/$list" "$build/$list"
    else
      rm -f "$build/$list"
    fi
  done
  rm -rf "$work"
}
trap restore EXIT
failed=0
fail() {
  echo "FAIL ($case): $*" >&2
  failed=1
}

install_into() {
  DESTDIR=$1 cmake --install "$build" --prefix /usr/local >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
}

# case  folders and files in the staging folder before  installs
while read -r case before installs; do
  stage=$work/$case
  mkdir "$stage"
  [ "$before" = - ] || for entry in $(echo "$before" | tr , ' '); do
    case "$entry" in
      */) mkdir -p "$stage/$entry" ;;
      *) mkdir -p "$(dirname "$stage/$entry")" && echo mine >"$stage/$entry" ;;
    esac
  done
  (cd "$stage" && find . | sort) >"$work/expected"
  i=0
  while [ $i -lt "$installs" ]; do
    install_into "$stage"
    i=$((i + 1))
  done
  for file in bin/beckon bin/doorinfo bin/nodestatus bin/doorwatch share/man/man1/beckon.1.gz \
              share/doc/beckon/copyright share/doc/beckon/SYSOP-GUIDE.md \
              share/doc/beckon/examples/local/BECKON.CFG share/doc/beckon/WRITING-DOORS.md \
              include/doorlib/Door.h include/doorlib/doorlib.h lib/libdoorlib.a \
              lib/cmake/doorlib/doorlibConfig.cmake lib/pkgconfig/doorlib.pc; do
    [ -f "$stage/usr/local/$file" ] || fail "the install put no $file in place"
  done
  DESTDIR=$stage sh "$uninstall" "$build" >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "uninstall failed"; }
  (cd "$stage" 2>/dev/null && find . | sort) >"$work/left"
  if ! cmp -s "$work/expected" "$work/left"; then
    fail "the staging folder differs from before the install (- before, + after):"
    diff "$work/expected" "$work/left" | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2
  fi
done <<'CASES'
empty           -                                                          1
folders-before  usr/local/share/man/,usr/local/bin/other,usr/local/share/doc/notes  2
CASES
exit $failed
