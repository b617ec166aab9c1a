#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest: in the prefix named by WINEPREFIX (the build's
# own, set up by scripts/cross-windows.sh), without Wine's debug output, and never longer than
# KAVELO_WINE_TIMEOUT seconds (120 by default).
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix to use}"
exec timeout -k 5 "${KAVELO_WINE_TIMEOUT:-120}" wine "$@"
