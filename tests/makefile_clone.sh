#!/usr/bin/env bash
# The root makefile as a distributed tester uses it: `make -j EXE=OUT` in a clean clone of the
# committed sources (HEAD of the checkout given as $1; uncommitted changes are not in it).
# The binary must appear at OUT, relative or absolute, answer bench with a line the tester
# reads, and nothing may be written outside the clone but OUT. CXX, if set, picks the compiler.
set -euo pipefail
source=${1:?usage: makefile_clone.sh SOURCE_DIR}

skip() {
  echo "[  SKIPPED ] $*"
  exit 77
}
command -v git >/dev/null 2>&1 || skip "git is not installed"
command -v make >/dev/null 2>&1 || skip "make is not installed"
git -C "$source" rev-parse --verify HEAD >/dev/null 2>&1 || skip "$source is not a git checkout"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks "$source" "$work/clone"
mkdir "$work/home" "$work/tmp" "$work/out"

# An empty home and temporary directory of its own: whatever the build writes outside the
# clone lands there, or in out/ beside OUT.
build() {
  (cd "$work/clone" && HOME="$work/home" TMPDIR="$work/tmp" make -j4 "EXE=$1" ${CXX:+"CXX=$CXX"}) \
    >"$work/make.log" 2>&1 || {
    cat "$work/make.log"
    echo "make -j4 EXE=$1 failed"
    exit 1
  }
}
build ../out/relative
build "$work/out/absolute"

fail() {
  echo "$*"
  exit 1
}
[ -x "$work/out/relative" ] && [ -x "$work/out/absolute" ] || fail "no binary at OUT"
[ "$(ls -A "$work/out")" = "$(printf 'absolute\nrelative')" ] || fail "out/ holds: $(ls -A "$work/out")"
[ -z "$(ls -A "$work/home" "$work/tmp" | grep -v ':$' | grep -v '^$' || true)" ] ||
  fail "written outside the clone: $(ls -AR "$work/home" "$work/tmp")"
[ -z "$(git -C "$work/clone" status --porcelain)" ] ||
  fail "the build left files git does not ignore: $(git -C "$work/clone" status --porcelain)"

last=$("$work/out/relative" "bench 4" | tail -n 1)
echo "$last" | grep -Eq '^[0-9]+ nodes [0-9]+ nps$' || fail "bench ends with: $last"
id=$(echo quit | "$work/out/absolute" | head -n 1)
[ "$id" = "$(echo quit | "$work/out/relative" | head -n 1)" ] || fail "banner: $id"
echo "make -j4 EXE=OUT from a clean clone: $last"
