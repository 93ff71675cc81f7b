#!/usr/bin/env bash
# Renders every screen of the game to PNG from the scripted runs in scripts/shots/, in a real window
# under Xvfb (Mesa's software GL): `make shots`, or scripts/shots.sh BUILD [OUT] (default BUILD/shots).
set -euo pipefail
build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${2:-$build/shots}" && cd "${2:-$build/shots}" && pwd)"
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/packages.txt has it)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for script in "$root"/scripts/shots/*.script; do
  name="$(basename "$script" .script)"
  data="$work/$name"
  mkdir -p "$data"
  # A first launch where the consent question applies shows the consent screen.
  [ "$name" = consent ] && echo '{"mediation": {"consentDialogState": 1}}' >"$data/sdk_standins.json"
  echo "== $name"
  (cd "$out" && xvfb-run -a -s "-screen 0 1280x1024x24" "$(cd "$root" && realpath "$build")/convoy" --quiet \
      --data-dir "$data" --script "$script")
done
ls "$out"/*.png
