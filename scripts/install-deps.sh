#!/bin/sh
# Installs the Debian packages that the named make targets need, when any is missing:
#   scripts/install-deps.sh build test
# build    the door and its tools (make, make run, make install)
# test     the test suite (make test, make test-sanitize)
# bench    the benchmarks (make bench)
# order    the link order of the door's functions (make link-order)
# fuzz     libFuzzer with clang (make fuzz)
# format   clang-format (make format)
# lint     clang-tidy and cppcheck (make lint)
# package  the Debian package and lintian (make package)
# With --list first, it only prints the packages of the groups, one line.
set -e
list=false
if [ "$1" = --list ]; then
  list=true
  shift
fi
packages=""
for group in "$@"; do
  case "$group" in
    build) packages="$packages cmake make g++ pkg-config libncurses-dev libtelnet-dev zlib1g-dev lld"
      # doorwatch --web: Boost.Beast, and npm for the xterm.js it is built with.
      packages="$packages libboost-dev nodejs npm" ;;
    test) packages="$packages libgtest-dev libgmock-dev libvterm-dev tmux socat picocom telnet faketime"
      # The web view's tests run in Debian's Chromium.
      packages="$packages chromium" ;;
    bench) packages="$packages libbenchmark-dev" ;;
    order) packages="$packages valgrind" ;;
    fuzz) packages="$packages clang libclang-rt-dev" ;;
    format) packages="$packages clang-format" ;;
    lint) packages="$packages clang-tidy cppcheck" ;;
    package) packages="$packages dpkg-dev file lintian" ;;
    *)
      echo "error: install-deps.sh: unknown group '$group'" >&2
      exit 2
      ;;
  esac
done

if $list; then
  echo $packages
  exit 0
fi

missing=""
for p in $packages; do
  case " $missing " in *" $p "*) continue ;; esac
  # Node.js from elsewhere than Debian (NodeSource's, say) serves as well, and Debian's
  # npm would not install beside it.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

line="apt-get install --no-install-recommends$missing"
# One sudo for the update and the install together, so it asks for a password once and a
# user it refuses gets the line to run as root straight after.
if [ "$(id -u)" = 0 ]; then
  SUDO=""
  echo "Installing$missing"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO="sudo -n"
  echo "Installing$missing (with sudo)"
elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
  SUDO="sudo"
  echo "Installing$missing (with sudo, which may ask for your password)"
else
  echo "error: these Debian packages are missing:$missing" >&2
  echo "Install them as root, then run make again:" >&2
  echo "  $line" >&2
  exit 1
fi
# apt's and dpkg's own lines are shown only when the install fails.
aptlog="${TMPDIR:-/tmp}/beckon-apt.$$.log"
trap 'rm -f "$aptlog"' EXIT
if ! $SUDO env DEBIAN_FRONTEND=noninteractive sh -c \
  'apt-get update -qq || true; apt-get install -y -qq --no-install-recommends "$@"' sh $missing \
  >"$aptlog" 2>&1 </dev/null; then
  cat "$aptlog" >&2
  echo "error: these Debian packages could not be installed:$missing" >&2
  echo "Install them as root, then run make again:" >&2
  echo "  $line" >&2
  exit 1
fi
