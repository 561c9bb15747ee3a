#!/bin/sh
# The README's first line for a fresh Debian installs what make run and make test need,
# as scripts/install-deps.sh lists it.
cd "$1" || exit 1
line="apt-get install git $(./scripts/install-deps.sh --list build test)"
grep -qF -- "$line" README.md && exit 0
echo "README.md lacks the line: $line" >&2
exit 1
