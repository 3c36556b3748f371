#!/bin/sh
# Runs a command under an Xvfb of its own: the server picks a free display
# number itself (-displayfd), so several of these can run at once.
# usage: run-with-xvfb.sh [-s WxHxD] command [args...]
set -eu
screen=1280x1024x24
if [ "${1:-}" = "-s" ]; then screen=$2; shift 2; fi
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM
mkfifo "$dir/fd"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/fd" </dev/null >"$dir/log" 2>&1 &
pid=$!
read -r num <"$dir/fd" || { echo "Xvfb did not start:"; cat "$dir/log"; exit 1; }
DISPLAY=:$num
export DISPLAY
"$@"
