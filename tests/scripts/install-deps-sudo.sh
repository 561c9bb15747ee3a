#!/bin/sh
# scripts/install-deps.sh as root, through sudo with and without a password, for a user
# sudo refuses and without sudo, each on stand-ins for id, dpkg-query, sudo and apt-get:
# it says what it installs, asks sudo for a password at most once, and whoever cannot
# install gets the apt-get line to run as root.
#   install-deps-sudo.sh SOURCE_FOLDER
deps=$1/scripts/install-deps.sh
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
stubs=$work/bin
mkdir "$stubs"
for tool in /bin/sh /usr/bin/env /bin/grep /bin/true /bin/cat /bin/rm; do
  ln -s "$tool" "$stubs/${tool##*/}"
done
cat >"$stubs/id" <<'STUB'
#!/bin/sh
[ "$1" = -u ] && echo "$STUB_UID" && exit 0
exec /usr/bin/id "$@"
STUB
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
[ "$STUB_PRESENT" = all ] && printf 'install ok installed'
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
STUB
# STUB_SUDO: nopasswd (lets everything through), password (asks, then lets through),
# refuse (asks, then refuses: the user is not in sudoers).
cat >"$work/sudo" <<'STUB'
#!/bin/sh
if [ "$1" = -n ]; then
  shift
  [ "$STUB_SUDO" = nopasswd ] && exec "$@"
  echo "sudo: a password is required" >&2
  exit 1
fi
echo "password asked" >>"$STUB_LOG"
[ "$STUB_SUDO" = password ] && exec "$@"
echo "sudo: you are not in the sudoers file." >&2
exit 1
STUB
chmod +x "$stubs/id" "$stubs/dpkg-query" "$stubs/apt-get" "$work/sudo"

packages=$(sh "$deps" --list build)
failed=0
# case  uid  sudo  terminal  packages present  exit status  password prompts  apt-get install run
while read -r case uid sudo terminal present status prompts installs; do
  log=$work/$case.log
  : >"$log"
  rm -f "$stubs/sudo"
  [ "$sudo" = none ] || cp "$work/sudo" "$stubs/sudo"
  run="env PATH=$stubs TMPDIR=$work STUB_UID=$uid STUB_SUDO=$sudo STUB_PRESENT=$present STUB_LOG=$log sh $deps build"
  if [ "$terminal" = yes ]; then
    SHELL=/bin/sh script -qec "$run" /dev/null </dev/null >"$work/out" 2>&1
  else
    $run </dev/null >"$work/out" 2>&1
  fi
  got=$?
  fail() {
    echo "FAIL ($case): $*; it said:" >&2
    sed 's/^/  /' "$work/out" >&2
    failed=1
  }
  [ "$got" = "$status" ] || fail "exit status $got, not $status"
  asked=$(grep -c "password asked" "$log")
  [ "$asked" = "$prompts" ] || fail "sudo asked for a password $asked times, not $prompts"
  if [ "$installs" = yes ]; then
    grep -qF "apt-get install -y -qq --no-install-recommends $packages" "$log" ||
      fail "apt-get did not install $packages"
    grep -qF "Installing $packages" "$work/out" || fail "it did not say 'Installing $packages'"
  elif grep -q "^apt-get install" "$log"; then
    fail "apt-get install ran"
  fi
  if [ "$status" = 1 ]; then
    grep -qF "apt-get install --no-install-recommends $packages" "$work/out" ||
      fail "it did not give the apt-get line to run as root"
  fi
  if [ "$present" = all ] && [ -s "$work/out" ]; then
    fail "it said something with nothing missing"
  fi
done <<'CASES'
root              0     none      no   none  0  0  yes
sudo-no-password  1000  nopasswd  no   none  0  0  yes
sudo-password     1000  password  yes  none  0  1  yes
sudo-refuses      1000  refuse    yes  none  1  1  no
sudo-no-terminal  1000  password  no   none  1  0  no
no-sudo           1000  none      yes  none  1  0  no
nothing-missing   1000  refuse    yes  all   0  0  no
CASES
exit $failed
