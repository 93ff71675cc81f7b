#!/bin/sh
# How often a player with a first play-through's upgrades (three soldier squads of four, energy level 5)
# wins each level by tapping the action bar's four slots in turn, one tap every INTERVAL seconds, within
# seven minutes of game time. Every try plays the built game headless from the start click in a data
# folder of its own, its store filled with the upgrades and the level number; tries differ by seed.
#
# Usage: tools/level_odds.sh [-b BINARY] [-r RESOURCES] [-i INTERVAL] [-s SEEDS] [-j JOBS] [-k DIR] [-v] [LEVEL ...]
#   -b the game (build/convoy), -r the resources folder to play (the game's own data/Resources; a
#   copy with levels changed to try them), -i seconds between taps (1.6), -s seeds 1 to SEEDS (28),
#   -j tries at once (6), -k keep each try's folder (trace, log) under DIR; levels 0 to 6 by default.
# Prints one line per try (level, seed, win / lose / timeout, seconds played, stop points reached)
# on stderr with -v, and per level the wins out of the tries, the median time of a win and how the
# lost tries ended (lose / timeout at the Nth point reached).
set -eu

bin=build/convoy resources= interval=1.6 seeds=28 jobs=6 keep= verbose=
while getopts b:r:i:s:j:k:v opt; do
  case $opt in
    b) bin=$OPTARG ;; r) resources=$(cd "$OPTARG" && pwd) ;; i) interval=$OPTARG ;; s) seeds=$OPTARG ;; j) jobs=$OPTARG ;; k) keep=$OPTARG ;;
    v) verbose=1 ;; *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- 0 1 2 3 4 5 6
[ -x "$bin" ] || { echo "level_odds: no game at $bin (build it first)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "level_odds: sqlite3 is needed to fill the store" >&2; exit 1; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

if [ -n "$keep" ]; then
  mkdir -p "$keep" && work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/level-odds-XXXXXX")
fi
cleanup() { [ -n "$keep" ] || rm -rf "$work"; }
trap cleanup EXIT
rm -f "$work/error.txt"

# The play: the start click, then a tap on slot 0, 1, 2, 3, 0, ... every INTERVAL seconds for 420 s.
# The bar centres its slots: a tutorial level hides the tank, leaving three.
play() {
  awk -v iv="$interval" -v xs="$1" 'BEGIN {
    print "wait 1.5"; print "click MainCanvas/StartPopup/Body/StartButton"
    n = split(xs, x, " ")
    for (i = 0; i * iv < 420; i++) printf "tap %s 95\nwait %s\n", x[i % n + 1], iv
    print "quit" }'
}
play "79.5 206.5 333.5 460.5" > "$work/play4.script"
play "143 270 397" > "$work/play3.script"
[ -n "$resources" ] || resources=$(cd "$(dirname "$bin")/.." && pwd)/data/Resources
[ -d "$resources/Levels" ] || { echo "level_odds: no Levels folder in $resources (give -r)" >&2; exit 1; }

# One try: LEVEL SEED -> "LEVEL SEED RESULT SECONDS POINTS"
cat > "$work/try.sh" <<'EOF'
#!/bin/sh
bin=$1 work=$2 resources=$3 level=$4 seed=$5
d=$work/L$level-s$seed
script=$work/play4.script
grep -q '"TutorMain"' "$resources/Levels/Level$level.json" 2>/dev/null && script=$work/play3.script
rm -rf "$d" && mkdir -p "$d/data"
sqlite3 "$d/data/prefs.sqlite" "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value);
  INSERT INTO prefs VALUES ('LevelNumber', $level), ('LevelEnergy', 5), ('soldierSquad', 3), ('soldierInSquad', 4);"
"$bin" --resources "$resources" --headless --quiet --seed "$seed" --data-dir "$d/data" --script "$script" --trace "$d/trace.jsonl" \
  > /dev/null 2> "$d/stderr" || { echo "$level $seed error - -"; cp "$d/stderr" "$work/error.txt" 2>/dev/null; exit 0; }
awk -v level="$level" -v seed="$seed" '
  function at(line) { sub(/.*"time": /, "", line); sub(/,.*/, "", line); return line + 0 }
  /"name": "GameplayState"/ && start == "" { start = at($0) }
  /"name": "EnterToPoint"/ { points++ }
  /"name": "(WinState|LoseState)"/ && result == "" { result = ($0 ~ /WinState/) ? "win" : "lose"; end = at($0) }
  END {
    if (result == "") { result = "timeout"; secs = "-" } else secs = sprintf("%.1f", end - start)
    if (result == "win" && end - start > 420) result = "timeout"
    printf "%s %s %s %s %d\n", level, seed, result, secs, points }' "$d/trace.jsonl"
EOF
chmod +x "$work/try.sh"

for level in "$@"; do
  seq 1 "$seeds" | sed "s/^/$level /"
done | xargs -P "$jobs" -L 1 "$work/try.sh" "$bin" "$work" "$resources" | sort -k1,1n -k2,2n > "$work/tries.txt"

[ -n "$verbose" ] && cat "$work/tries.txt" >&2
if [ -f "$work/error.txt" ]; then
  echo "level_odds: the game stopped with an error (resources $resources):" >&2
  head -5 "$work/error.txt" >&2
  exit 1
fi
echo "interval $interval s, seeds 1-$seeds, $bin, $resources"
awk '{ n[$1]++; if ($3 == "win") { w[$1]++; t[$1] = t[$1] " " $4 } else ends[$1] = ends[$1] " " $3 "@" $5 }
  END { for (l in n) {
    split(ends[l], e, " "); delete c; s = ""
    for (i in e) c[e[i]]++
    for (k in c) s = s " " c[k] "x" k
    m = split(t[l], x, " "); med = "-"
    if (m) { for (i = 2; i <= m; i++) for (j = i; j > 1 && x[j - 1] + 0 > x[j] + 0; j--) { y = x[j]; x[j] = x[j - 1]; x[j - 1] = y }
             med = x[int((m + 1) / 2)] " s" }
    printf "Level%s %d/%d  median win %s%s\n", l, w[l], n[l], med, (s == "" ? "" : "  (lost:" s ")") } }' "$work/tries.txt" | sort -V
