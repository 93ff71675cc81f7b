#!/usr/bin/env bash
# Runs every benchmark executable of the build. The window benchmarks (bench_render_*) need a
# display: without one they run under xvfb-run (Mesa's software GL) when it is installed.
set -euo pipefail
build="${1:-build}"
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  case "$(basename "$b")" in
    bench_render_*)
      if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$b"
        continue
      fi ;;
  esac
  "$b"
done
