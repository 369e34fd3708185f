#!/usr/bin/env bash
# The Windows and ARM64 builds as CI checks them: cross-built with `bash build.sh windows` and
# `bash build.sh arm64`, then run under wine and qemu against the Linux x86-64 build of the
# same commit (build/, made first when absent):
#   - bench prints the same node count;
#   - genfens prints the same positions;
#   - a scripted UCI session with SyzygyPath set (a Z:\ path under wine) finds the tables and
#     plays the tablebase move;
#   - drelva-util writes the same output file twice, the second run replacing the first.
# Installs wine and qemu-user-static where they are missing. Ends with "cross: N passed,
# N failed"; exits non-zero when a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."

have() { command -v "$1" >/dev/null 2>&1; }
missing=()
have wine || missing+=(wine)
have wine64 || [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
have qemu-aarch64-static || missing+=(qemu-user-static)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

[ -x build/drelva ] && [ -x build/drelva-util ] || bash build.sh engine
bash build.sh windows
bash build.sh arm64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wineprefix} WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "cross: preparing the wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w || true
fi
# One wine server for the whole run, started with no open pipe of ours, ended at the end.
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

# How each program is started: natively, under wine, under qemu.
qemu=(qemu-aarch64-static -L /usr/aarch64-linux-gnu)
declare -A runner=(
  [linux]="build/drelva"
  [windows]="wine build-windows/drelva.exe"
  [windows-popcnt]="wine build-windows/drelva-popcnt.exe"
  [arm64]="${qemu[*]} build-arm64/drelva"
)
declare -A util=(
  [linux]="build/drelva-util"
  [windows]="wine build-windows/drelva-util.exe"
  [arm64]="${qemu[*]} build-arm64/drelva-util"
)
# A path as the program sees it: under wine the Linux root is drive Z:.
nativePath() {
  case "$1" in
  windows*) printf 'Z:%s' "${2//\//\\}" ;;
  *) printf '%s' "$2" ;;
  esac
}

passed=0 failed=0
check() { # NAME CONDITION-STATUS [DETAIL]
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
    echo "cross: ok    $1"
  else
    failed=$((failed + 1))
    echo "cross: FAIL  $1${3:+: $3}"
  fi
}

benchNodes() { $1 bench </dev/null 2>/dev/null | tr -d '\r' | awk '/ nodes .* nps$/ { n = $1 } END { print n }'; }
expected=$(benchNodes build/drelva)
echo "cross: the Linux x86-64 bench count is $expected"
for target in windows windows-popcnt arm64; do
  nodes=$(benchNodes "${runner[$target]}")
  [ "$nodes" = "$expected" ]
  check "$target bench $nodes" $? "expected $expected"
done

genfens() { $1 "genfens 12 seed 20260101 book None" quit </dev/null 2>/dev/null | tr -d '\r'; }
genfens build/drelva >"$work/genfens.linux"
for target in windows arm64; do
  genfens "${runner[$target]}" >"$work/genfens.$target"
  [ -s "$work/genfens.linux" ] && cmp -s "$work/genfens.linux" "$work/genfens.$target"
  check "$target genfens" $? "differs from the Linux output"
done

# The session waits for each answer before the next command, as a GUI does.
session() { # TARGET TABLES
  coproc ENGINE { ${runner[$1]} 2>&1; }
  local line out=""
  send() { printf '%s\n' "$1" >&"${ENGINE[1]}"; }
  expect() {
    while IFS= read -r -t 60 line <&"${ENGINE[0]}"; do
      line=${line%$'\r'}
      out+="$line"$'\n'
      [[ $line == "$1"* ]] && return 0
    done
    return 1
  }
  send uci && expect uciok &&
    send "setoption name SyzygyPath value $(nativePath "$1" "$2")" &&
    send isready && expect readyok &&
    send "position fen 8/8/QK6/8/8/2k5/7r/8 w - - 0 1" && send "go depth 5" && expect bestmove
  local status=$?
  send quit
  wait "$ENGINE_PID" || status=1
  printf '%s' "$out"
  return $status
}
tables=$(cd ../shared/syzygy 2>/dev/null && pwd || true)
if [ -n "$tables" ] && [ -f "$tables/KQvK.rtbw" ]; then
  for target in windows-popcnt arm64; do
    out=$(session "$target" "$tables") && grep -q '^Found 51 tablebases\.$' <<<"$out" &&
      grep -q '^bestmove a6a3' <<<"$out" && grep -q 'tbhits [1-9]' <<<"$out"
    check "$target UCI session with SyzygyPath $(nativePath "$target" "$tables")" $? "$(tail -3 <<<"$out" | tr '\n' '|')"
  done
else
  echo "cross: skipped the tablebase sessions: ../shared/syzygy is absent"
fi

# drelva-util datagen writes its output twice to the same name; the second run replaces it.
printf '%s\n' "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" \
  "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3" >"$work/book.epd"
for target in windows arm64; do
  dir="$work/$target"
  mkdir -p "$dir"
  status=0
  for seed in 1 2; do
    ${util[$target]} datagen --openings "$(nativePath "$target" "$work/book.epd")" \
      --output "$(nativePath "$target" "$dir/out.fen")" --games 2 --nodes 300 --seed $seed \
      --quiet </dev/null >/dev/null 2>"$dir/err.$seed" || status=1
    cp "$dir/out.fen" "$dir/out.$seed" 2>/dev/null || status=1
  done
  [ $status -eq 0 ] && [ -s "$dir/out.1" ] && [ -s "$dir/out.2" ] && ! cmp -s "$dir/out.1" "$dir/out.2" &&
    [ "$(ls "$dir" | grep -c partial || true)" -eq 0 ]
  check "$target file written twice" $? "$(cat "$dir"/err.* 2>/dev/null | tr '\n' '|')"
done

echo "cross: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
