#!/bin/sh
# The README's first command is the one a user with sudo starts with, and its line for a
# fresh Debian without sudo installs what make run and make test need, as
# scripts/install-deps.sh lists it.
cd "$1" || exit 1
first="sudo apt-get install git make"
got=$(sed -n 's/^    //p' README.md | head -n 1)
status=0
if [ "$got" != "$first" ]; then
  echo "README.md's first command is '$got', not '$first'" >&2
  status=1
fi
line="apt-get install git $(./scripts/install-deps.sh --list build test)"
if ! grep -qxF -- "    $line" README.md; then
  echo "README.md lacks the line: $line" >&2
  status=1
fi
exit $status
