#!/usr/bin/env bash
# Runs a window test program under a virtual display of its own (the CTest launcher of the window
# tests and walkthroughs): one process and one display per test, since SDL does not always open a
# display again in a process that closed one. The display search starts at a number drawn from
# the process id: runs started together with plain `xvfb-run -a` would all take :99, and the first
# to finish would close the display under the others.
# Usage: under_xvfb.sh WIDTHxHEIGHTxDEPTH PROGRAM [ARGUMENTS...]
set -eu
command -v xvfb-run > /dev/null || { echo 'xvfb-run is missing: run scripts/setup.sh'; exit 1; }
screen="$1"
shift
exec xvfb-run -a -n $(( $$ % 1800 + 100 )) -s "-screen 0 $screen" "$@"
