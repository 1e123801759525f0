#!/bin/sh
# Runs a cross-built test program under Wine: CTest's emulator for the Windows build. The caller
# (tests/e2e/windows.sh) has made the prefix (WINEPREFIX), started its wineserver and a display.
exec wine "$@"
