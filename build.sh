#!/usr/bin/env bash
# Fresh-machine set-up for Drelva on Debian or Ubuntu, as root or as a user with sudo.
#
#   bash build.sh engine         install cmake and g++ if missing, build the engines and
#                                drelva-util in build/
#   bash build.sh test           also install GoogleTest (and polyglot for the adapter test),
#                                build everything, run every test and list the skipped ones,
#                                then check the Windows and ARM64 cross builds under wine and
#                                qemu (tests/cross_smoke.sh, which installs those)
#   bash build.sh windows        cross-build drelva.exe, drelva-popcnt.exe and drelva-util.exe
#                                for 64-bit Windows into build-windows/ (mingw-w64, static)
#   bash build.sh arm64          cross-build drelva and drelva-util for ARM64 Linux into
#                                build-arm64/
#   bash build.sh test-windows   the Windows build with its tests, run under wine
#   bash build.sh test-arm64     the ARM64 build with its tests, run under qemu
#   bash build.sh release        the three release archives and their SHA256SUMS in dist/
#
# Packages are installed only when their program or header is missing, after an apt-get update.
# The build runs one job per core, at most 8, and no more than the free memory allows (about
# 1 GB a job, for the link-time optimised links); JOBS=N in the environment sets the count.
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
case "$mode" in
engine | test | windows | arm64 | test-windows | test-arm64 | release) ;;
*)
  echo "usage: bash build.sh engine|test|windows|arm64|test-windows|test-arm64|release" >&2
  exit 2
  ;;
esac

# What each mode needs: the Debian package of every program or header not found.
have() { command -v "$1" >/dev/null 2>&1; }
needWindows=false needArm=false needTests=false
case "$mode" in
test) needTests=true ;;
windows) needWindows=true ;;
arm64) needArm=true ;;
test-windows) needWindows=true needTests=true ;;
test-arm64) needArm=true needTests=true ;;
release) needWindows=true needArm=true ;;
esac
missing=()
have cmake || missing+=(cmake)
have make || missing+=(make)
have g++ || missing+=(g++)
if [ "$needTests" = true ]; then
  have xz || missing+=(xz-utils)
  if [ "$mode" = test ]; then
    [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  else
    # The cross builds compile GoogleTest from Debian's sources for their target.
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
  fi
fi
if [ "$needWindows" = true ]; then
  have x86_64-w64-mingw32-g++-posix || missing+=(mingw-w64)
  [ "$mode" = release ] && ! have zip && missing+=(zip)
  if [ "$mode" = test-windows ]; then
    have wine || missing+=(wine)
    have wine64 || [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
  fi
fi
if [ "$needArm" = true ]; then
  have aarch64-linux-gnu-g++ || missing+=(g++-aarch64-linux-gnu)
  [ "$mode" = test-arm64 ] && ! have qemu-aarch64-static && missing+=(qemu-user-static)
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

if [ -n "${JOBS:-}" ]; then
  jobs=$JOBS
else
  cores=$(nproc 2>/dev/null || echo 2)
  memoryGb=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null || echo 8)
  jobs=$cores
  [ "$jobs" -gt 8 ] && jobs=8
  [ "${memoryGb:-8}" -lt "$jobs" ] && jobs=${memoryGb:-8}
fi
[ "$jobs" -lt 1 ] && jobs=1
testJobs=$jobs
[ "$testJobs" -gt 4 ] && testJobs=4

# configure DIR TESTS [CMAKE ARGUMENTS...]
configure() {
  local dir=$1 tests=$2
  shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DDRELVA_TESTS="$tests" "$@"
}
windowsBuild() { configure build-windows "$1" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake; }
armBuild() { configure build-arm64 "$1" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake; }

# ctest shows the output of failed tests only; a skipped test's reason is in its log.
listSkipped() {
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
  ' "$1/Testing/Temporary/LastTest.log"
}
runTests() {
  local status=0
  ctest --test-dir "$1" --output-on-failure -j "$testJobs" || status=$?
  listSkipped "$1"
  return $status
}

# wine keeps its Windows installation in a prefix; a fresh one is made without a display the
# first time (this takes a while once).
prepareWine() {
  export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wineprefix} WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer dialogues
  unset DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w || true
  fi
}

version=$(sed -n 's/^project(Drelva VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# archive PLATFORM DIR FORMAT PROGRAMS...: the programs of DIR, README and the guide to the
# binaries in dist/drelva-VERSION-PLATFORM.(tar.gz|zip), in a folder of that name.
archive() {
  local platform=$1 dir=$2 format=$3
  shift 3
  local name=drelva-$version-$platform
  local stage=build-release/$name
  rm -rf "$stage"
  mkdir -p "$stage" dist
  for program in "$@"; do
    cp "$dir/$program" "$stage/"
  done
  cp README.md "$stage/"
  guide "$platform" >"$stage/WHICH-BINARY.txt"
  # The files' dates are the commit's, so that the same commit gives the same archive.
  local stamp
  stamp=$(git log -1 --format=%cI 2>/dev/null || date -u +%Y-%m-%dT%H:%M:%SZ)
  find "$stage" -exec touch -d "$stamp" {} +
  rm -f "dist/$name.tar.gz" "dist/$name.zip"
  if [ "$format" = zip ]; then
    (cd build-release && TZ=UTC zip -qrX "../dist/$name.zip" "$name")
  else
    tar -C build-release --sort=name --owner=0 --group=0 --numeric-owner --mtime="$stamp" \
      -cf - "$name" | gzip -n9 >"dist/$name.tar.gz"
  fi
}

guide() {
  case "$1" in
  linux-x86-64)
    cat <<TEXT
Drelva $version for Linux on 64-bit x86 (Intel, AMD)

drelva-popcnt  the engine to give a GUI: for every x86-64 processor made since about 2008
               (Intel Core i and later, AMD K10 and later), which has the POPCNT instruction.
drelva         the same engine in generic x86-64 code, for older processors: it plays the same
               moves, only about a tenth slower. If drelva-popcnt stops at once with
               "Illegal instruction", use this one.
drelva-util    the tools: perft, bench, tablebase probe, tuner, training data (see README.md).

The programs need no C++ runtime: libstdc++ and libgcc are linked in.
TEXT
    ;;
  linux-arm64)
    cat <<TEXT
Drelva $version for Linux on 64-bit ARM (Raspberry Pi 3/4/5 with a 64-bit system, ARM
servers, phones and boards running 64-bit Linux)

drelva       the engine to give a GUI. There is one build only: on ARM64 the compiler's
             population count already is the processor's instruction.
drelva-util  the tools: perft, bench, tablebase probe, tuner, training data (see README.md).

The programs need no C++ runtime: libstdc++ and libgcc are linked in.
TEXT
    ;;
  windows-x86-64)
    cat <<TEXT
Drelva $version for 64-bit Windows

drelva-popcnt.exe  the engine to give a GUI (Arena, Cute Chess, BanksiaGUI and others): for
                   every x86-64 processor made since about 2008, which has the POPCNT
                   instruction.
drelva.exe         the same engine in generic x86-64 code, for older processors: the same
                   moves, about a tenth slower.
drelva-util.exe    the tools, run from a command prompt (see README.md).

The programs are linked statically: they need no DLLs beside them. In the GUI, add a new
UCI engine and choose drelva-popcnt.exe; set SyzygyPath to the folder of your tablebase
files, for instance C:\\Syzygy (several folders separated by ';').
TEXT
    ;;
  esac
}

case "$mode" in
engine | test)
  tests=OFF
  [ "$mode" = test ] && tests=ON
  configure build "$tests"
  cmake --build build -j "$jobs"
  [ "$mode" = engine ] && exit 0
  status=0
  runTests build || status=$?
  # Then the Windows and ARM64 programs, cross-built and checked under wine and qemu.
  bash tests/cross_smoke.sh || status=$?
  exit $status
  ;;
windows)
  windowsBuild OFF
  cmake --build build-windows -j "$jobs" --target drelva drelva-popcnt drelva-util
  ;;
arm64)
  armBuild OFF
  cmake --build build-arm64 -j "$jobs" --target drelva drelva-util
  ;;
test-windows)
  windowsBuild ON
  cmake --build build-windows -j "$jobs"
  prepareWine
  runTests build-windows
  ;;
test-arm64)
  armBuild ON
  cmake --build build-arm64 -j "$jobs"
  runTests build-arm64
  ;;
release)
  # Stripped programs; the Linux ones carry their C++ runtime.
  configure build-release/linux-x86-64 OFF -DDRELVA_STATIC_RUNTIME=ON -DCMAKE_EXE_LINKER_FLAGS=-s
  cmake --build build-release/linux-x86-64 -j "$jobs" --target drelva drelva-popcnt drelva-util
  configure build-release/linux-arm64 OFF -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake \
    -DDRELVA_STATIC_RUNTIME=ON -DCMAKE_EXE_LINKER_FLAGS=-s
  cmake --build build-release/linux-arm64 -j "$jobs" --target drelva drelva-util
  configure build-release/windows-x86-64 OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_EXE_LINKER_FLAGS=-s
  cmake --build build-release/windows-x86-64 -j "$jobs" --target drelva drelva-popcnt drelva-util
  archive linux-x86-64 build-release/linux-x86-64 tar drelva drelva-popcnt drelva-util
  archive linux-arm64 build-release/linux-arm64 tar drelva drelva-util
  archive windows-x86-64 build-release/windows-x86-64 zip drelva.exe drelva-popcnt.exe drelva-util.exe
  (cd dist && sha256sum "drelva-$version-linux-x86-64.tar.gz" "drelva-$version-linux-arm64.tar.gz" \
    "drelva-$version-windows-x86-64.zip" >SHA256SUMS)
  ls -l dist
  ;;
esac
