#!/bin/sh
# Starts a local logon session of the door from examples/local on this terminal.
BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" && pwd)/beckon
cd "$(dirname "$0")/../examples/local" || exit 1
exec "$BIN" BECKON.CFG /L
