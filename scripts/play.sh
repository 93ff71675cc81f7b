#!/usr/bin/env bash
# Plays the game in a window where a display exists; otherwise runs the bundled demo headless.
set -euo pipefail
build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/convoy"
fi
echo "No display: running the bundled demo headless (trace in $build/demo-trace.jsonl)."
exec "$build/convoy" --headless --data-dir "$build/demo-data" --script "$root/data/demo.script" \
  --trace "$build/demo-trace.jsonl"
