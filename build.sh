#!/usr/bin/env bash
# Fresh-machine set-up for Drelva on Debian or Ubuntu, as root or as a user with sudo.
#
#   bash build.sh engine   install cmake and g++ if missing, build the engines and drelva-util
#   bash build.sh test     also install GoogleTest (and polyglot for the adapter test), build
#                          everything, run every test and list the skipped ones with the reason
#
# Packages are installed only when their program or header is missing, after an apt-get update.
# The build runs one job per core, at most 8, and no more than the free memory allows (about
# 1 GB a job, for the link-time optimised links).
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
case "$mode" in
engine | test) ;;
*)
  echo "usage: bash build.sh engine|test" >&2
  exit 2
  ;;
esac

# What each mode needs: the Debian package of every program or header not found.
have() { command -v "$1" >/dev/null 2>&1; }
missing=()
have cmake || missing+=(cmake)
have make || missing+=(make)
have g++ || missing+=(g++)
if [ "$mode" = test ]; then
  [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  have xz || missing+=(xz-utils)
fi
# The polyglot test is skipped without it; it is installed where the distribution has it.
wantPolyglot=false
[ "$mode" = test ] && ! have polyglot && [ ! -x /usr/games/polyglot ] && wantPolyglot=true

# Root runs apt-get itself; anyone else needs sudo.
asRoot() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif have sudo; then
    sudo "$@"
  else
    echo "build.sh: installing ${missing[*]} needs root: run as root or install sudo" >&2
    exit 1
  fi
}
aptInstall() { asRoot env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"; }

if [ ${#missing[@]} -gt 0 ] || [ "$wantPolyglot" = true ]; then
  if have apt-get; then
    asRoot apt-get update
    [ ${#missing[@]} -eq 0 ] || aptInstall "${missing[@]}"
    [ "$wantPolyglot" = false ] || aptInstall polyglot ||
      echo "build.sh: polyglot is not available here; its test will be skipped"
  elif [ ${#missing[@]} -gt 0 ]; then
    echo "build.sh: no apt-get here; install ${missing[*]} (or their equivalents) first" >&2
    exit 1
  fi
fi

cores=$(nproc 2>/dev/null || echo 2)
memoryGb=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null || echo 8)
jobs=$cores
[ "$jobs" -gt 8 ] && jobs=8
[ "${memoryGb:-8}" -lt "$jobs" ] && jobs=${memoryGb:-8}
[ "$jobs" -lt 1 ] && jobs=1

tests=OFF
[ "$mode" = test ] && tests=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DDRELVA_TESTS=$tests
cmake --build build -j "$jobs"
[ "$mode" = engine ] && exit 0

testJobs=$jobs
[ "$testJobs" -gt 4 ] && testJobs=4
status=0
ctest --test-dir build --output-on-failure -j "$testJobs" || status=$?

# ctest shows the output of failed tests only; a skipped test's reason is in its log.
awk '
  /^[0-9]+\/[0-9]+ Testing: / { name = $3; reason = ""; inSkip = 0; next }
  /: Skipped$/ { inSkip = 1; next }
  inSkip && /^\[  SKIPPED \]/ { inSkip = 0; skipped[name] = reason; next }
  inSkip && NF { reason = reason (reason == "" ? "" : " ") $0 }
  END {
    n = 0
    for (t in skipped) n++
    if (n == 0) exit
    printf "\n%d tests skipped:\n", n
    for (t in skipped) printf "  %s: %s\n", t, skipped[t] | "sort"
  }
' build/Testing/Temporary/LastTest.log
exit $status
