#!/bin/sh
# Takes away what cmake --install put in place from a build folder (make uninstall):
#   scripts/uninstall.sh BUILD_FOLDER
# every file its install_manifest.txt names, under DESTDIR as for the install, then each
# folder the install made (install_folders.txt, cmake/InstallFolders.cmake) that is empty
# now, the deepest first. A folder that was there before the install stays.
set -e
build=${1:?usage: uninstall.sh BUILD_FOLDER}
manifest=$build/install_manifest.txt
folders=$build/install_folders.txt
if [ ! -f "$manifest" ]; then
  echo "error: $manifest is missing: nothing was installed from $build (make install writes it)" >&2
  exit 1
fi

while IFS= read -r file || [ -n "$file" ]; do  # cmake ends its last line without a newline
  path=$DESTDIR$file
  if [ -n "$file" ] && { [ -e "$path" ] || [ -L "$path" ]; }; then
    echo "-- Removing: $path"
    rm -f -- "$path"
  fi
done <"$manifest"

[ -f "$folders" ] || exit 0
sort -r "$folders" | while IFS= read -r dir; do
  if [ -n "$dir" ] && [ -d "$dir" ] && rmdir -- "$dir" 2>/dev/null; then
    echo "-- Removing: $dir/"
  fi
done
# The list keeps only the folders that stay (not empty), so a folder made later by
# something else is not taken for one of the install's.
kept=$(while IFS= read -r dir; do [ -d "$dir" ] && echo "$dir"; done <"$folders" || true)
printf '%s' "${kept:+$kept
}" >"$folders"
