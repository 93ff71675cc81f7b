#!/bin/sh
# A benchmark run leaves the player's data folder alone, writes what it writes without complaint, and
# takes its temporary folder with it. Usage: own_data_folder_test.sh BENCH [ARGS...]
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data/convoy" "$scratch/tmp"
HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" TMPDIR="$scratch/tmp" "$@" >/dev/null 2>"$scratch/stderr"
status=0
if [ -n "$(ls -A "$scratch/data/convoy")$(ls -A "$scratch/home")" ]; then
  echo "the benchmark wrote into the player's data folder:" >&2
  find "$scratch/data" "$scratch/home" -type f >&2
  status=1
fi
if grep -q "Cannot write" "$scratch/stderr"; then
  echo "the benchmark could not write its files:" >&2
  grep "Cannot write" "$scratch/stderr" | head -3 >&2
  status=1
fi
if [ -n "$(ls -A "$scratch/tmp")" ]; then
  echo "the benchmark left its temporary folder behind:" >&2
  find "$scratch/tmp" >&2
  status=1
fi
exit $status
