#!/usr/bin/env bash
# Builds the game's libraries for Windows x86-64 as static libraries from Debian's own source
# packages, into a cache outside the checkout. A library is rebuilt only when its Debian version,
# its recipe here or a library it depends on changes.
# Cache: $KORV_WIN_CACHE (default ~/.cache/korvanite-win); libraries land in $KORV_WIN_CACHE/prefix.
#   scripts/build-windows-libs.sh [--check]   (--check: build nothing; exit 1 unless all are cached)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CACHE="${KORV_WIN_CACHE:-$HOME/.cache/korvanite-win}"
PREFIX="$CACHE/prefix"
JOBS="${KORV_WIN_JOBS:-2}"
HOST=x86_64-w64-mingw32
export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" PKG_CONFIG_PATH=""
# Every function and datum in a section of its own: the game's link drops what it never calls.
OPT="-O2 -ffunction-sections -fdata-sections"
# Libraries off the frame's hot paths are built for size.
SMALL="-Os -ffunction-sections -fdata-sections"
CHECK_ONLY=0
[ "${1:-}" = "--check" ] && CHECK_ONLY=1
mkdir -p "$CACHE/src" "$CACHE/build" "$CACHE/stamps" "$CACHE/logs" "$PREFIX/lib/pkgconfig" "$PREFIX/include"

# name | Debian source package | recipe revision | libraries it builds on
LIBS=(
  "zlib|zlib|2|"
  "libpng|libpng1.6|2|zlib"
  "freetype|freetype|4|zlib"
  "harfbuzz|harfbuzz|3|"
  "brotli|brotli|2|"
  "sqlite|sqlite3|3|"
  "libsodium|libsodium|3|"
  "mpg123|mpg123|2|"
  "libzip|libzip|2|zlib"
  "curl|curl|3|zlib"
  "sdl2|libsdl2|4|"
  "nlohmann-json|nlohmann-json3|2|"
)

debian_versions() {  # every version apt knows of a source package, newest first
  apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u |
    while read -r v; do echo "$v"; done | sort -r -V | tr '\n' ' '
}

fetch_source() {  # fetch_source PKG: the newest source the mirrors serve; prints its version
  # A security update's source may be missing on the mirror: then the release's own. apt checks
  # every file it fetches against the signed index; a missing upstream signature (.asc) of the
  # tarball alone does not stop the unpacking.
  local codename; codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  local which
  for which in "$1" "$1/$codename"; do
    apt-get source -qq --download-only "$which" >/dev/null 2>&1 || true
    if ls ./*.dsc >/dev/null 2>&1 && dpkg-source --no-check -x ./*.dsc >/dev/null 2>&1; then
      ls ./*.dsc | head -1 | sed -E 's|.*/[^_]+_(.*)\.dsc|\1|'
      return 0
    fi
    rm -rf ./*
  done
  return 1
}

cmake_lib() {  # cmake_lib SRC_DIR [options...]
  local src="$1"; shift
  phase configure cmake -S "$src" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DKORV_WIN_PREFIX="$PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$OPT" -DCMAKE_CXX_FLAGS="$OPT" "$@"
  phase compile cmake --build "$BUILD" -j "$JOBS"
  phase install cmake --install "$BUILD"
}

autotools_lib() {  # autotools_lib [configure options...], run in the source folder
  [ -x configure ] || phase configure autoreconf -fi
  phase configure ./configure --host=$HOST --prefix="$PREFIX" --disable-shared --enable-static \
    CFLAGS="$OPT" CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" "$@"
  phase compile make -j "$JOBS"
  phase install make install
}

# phase NAME COMMAND...: runs the command and adds "NAME wall-seconds cpu-seconds" to $TIMES.
# The CPU time (user + system of the command's processes) does not depend on the machine's load.
phase() {
  local name="$1" w0 c0 scratch="$RUN/cpu.$BASHPID"
  shift
  w0=$(date +%s.%N)
  times >"$scratch"
  c0=$(children_cpu "$scratch")
  "$@"
  times >"$scratch"
  echo "$name $(awk -v a="$w0" -v b="$(date +%s.%N)" 'BEGIN {print b - a}') \
$(awk -v a="$c0" -v b="$(children_cpu "$scratch")" 'BEGIN {print b - a}')" >>"$TIMES"
}
children_cpu() {  # the second line of `times`: user and system time of the waited-for children
  awk 'NR == 2 {
    n = split($0, f, " "); s = 0
    for (i = 1; i <= n; i++) { split(f[i], p, "m"); s += p[1] * 60 + p[2] }
    print s }' "$1"
}
phase_sum() {  # phase_sum TIMES NAME: "wall/cpu" seconds over every entry of that phase
  awk -v n="$2" '$1 == n {w += $2; c += $3} END {printf "%.0f/%.0f", w, c}' "$1" 2>/dev/null || echo 0/0
}

write_pc() {  # write_pc NAME VERSION LIBS [CFLAGS] [LIBS_PRIVATE]
  cat > "$PREFIX/lib/pkgconfig/$1.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: $1
Description: $1 (static, Windows)
Version: $2
Libs: -L\${libdir} $3
Libs.private: ${5:-}
Cflags: -I\${includedir} ${4:-}
PC
}

build_zlib() {  # a handful of C files
  mkdir -p "$BUILD"
  local f
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    phase compile $CC $OPT -c $f.c -o "$BUILD/$f.o"
  done
  rm -f "$PREFIX/lib/libz.a"
  $AR rcs "$PREFIX/lib/libz.a" "$BUILD"/*.o
  install -m644 zlib.h zconf.h "$PREFIX/include/"
  local v="${VERSION#*:}"
  write_pc zlib "${v%%.dfsg*}" -lz
}

build_libpng() {
  cmake_lib . -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="$PREFIX"
}

build_freetype() {  # our zlib, not its own copy (whose symbols would clash with it)
  # Only the modules TrueType fonts need (the rest is never referenced, so the link drops it).
  install -m644 "$ROOT/cmake/freetype-modules.h" include/freetype/config/ftmodule.h
  local OPT="$SMALL"
  cmake_lib . -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$PREFIX" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_harfbuzz() {  # the single-file build: no generator needed
  mkdir -p "$BUILD" "$PREFIX/include/harfbuzz"
  phase compile $CXX $SMALL -std=c++11 -fno-exceptions -fno-rtti -fno-threadsafe-statics -c src/harfbuzz.cc \
    -o "$BUILD/harfbuzz.o"
  rm -f "$PREFIX/lib/libharfbuzz.a"
  $AR rcs "$PREFIX/lib/libharfbuzz.a" "$BUILD/harfbuzz.o"
  install -m644 src/hb.h src/hb-*.h "$PREFIX/include/harfbuzz/"
  write_pc harfbuzz "${VERSION%%+*}" -lharfbuzz "-I\${includedir}/harfbuzz"
}

build_brotli() {  # static archives only, under the names the .pc files give
  cmake_lib . -DBROTLI_DISABLE_TESTS=ON
  for l in common dec enc; do
    rm -f "$PREFIX/lib/libbrotli$l.dll.a" "$PREFIX/bin/libbrotli$l.dll"
    mv -f "$PREFIX/lib/libbrotli$l-static.a" "$PREFIX/lib/libbrotli$l.a"
  done
}

build_sqlite() {  # the amalgamation is made with the native tools, then cross-compiled
  mkdir -p "$BUILD"
  local src="$PWD"
  (cd "$BUILD" && CC=gcc AR=ar RANLIB=ranlib phase configure "$src/configure" --disable-tcl &&
    phase configure make sqlite3.c)
  phase compile $CC $SMALL -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_DEPRECATED \
    -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_DEFAULT_MEMSTATUS=0 -c "$BUILD/sqlite3.c" -o "$BUILD/sqlite3.o"
  rm -f "$PREFIX/lib/libsqlite3.a"
  $AR rcs "$PREFIX/lib/libsqlite3.a" "$BUILD/sqlite3.o"
  install -m644 "$BUILD/sqlite3.h" "$BUILD/sqlite3ext.h" "$PREFIX/include/"
  write_pc sqlite3 "${VERSION%%-*}" -lsqlite3
}

build_libsodium() {
  autotools_lib --disable-pie --disable-ssp --enable-minimal
}

build_mpg123() {
  autotools_lib --disable-components --enable-libmpg123 --with-default-audio=dummy --disable-modules
}

build_libzip() {
  cmake_lib . -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DZLIB_ROOT="$PREFIX"
}

build_curl() {  # HTTP(S) only, TLS through Windows' own Schannel
  local OPT="$SMALL"
  cmake_lib . -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON \
    -DZLIB_ROOT="$PREFIX" -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
}

build_sdl2() {  # the window's surface, or SDL's Direct3D 11 renderer for the GPU path; no GL
  local OPT="$SMALL"
  cmake_lib . -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_RENDER=ON -DSDL_RENDER_D3D=ON \
    -DSDL_DIRECTX=ON -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_HAPTIC=OFF \
    -DSDL_POWER=OFF -DSDL_SENSOR=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF
}

build_nlohmann-json() {
  cmake_lib . -DJSON_BuildTests=OFF -DJSON_Install=ON
}

want_own() {  # the part of a library's stamp that does not depend on other libraries
  local versions; versions="$(debian_versions "$2")"
  [ -n "$versions" ] || return 1
  echo "$2 [$versions] recipe $3"
}
cached() { [ -f "$CACHE/stamps/$1" ] && [ "$(head -1 "$CACHE/stamps/$1")" = "$2" ]; }

# Sources are fetched in the background, one after another, while earlier libraries compile.
# Each run fetches into folders of its own; $name.ready holds the version once unpacked.
RUN="$CACHE/src/run.$$"
for old in "$CACHE"/src/run.*; do  # left by a run that was killed
  [ -d "$old" ] && ! kill -0 "${old##*.}" 2>/dev/null && rm -rf "$old"
done
mkdir -p "$RUN"
fetcher() {
  local entry name pkg rev deps own
  for entry in "${LIBS[@]}"; do
    IFS='|' read -r name pkg rev deps <<<"$entry"
    selected "$name" || continue
    own="$(want_own "$name" "$pkg" "$rev")" || { echo "no-source" >"$RUN/$name.ready"; continue; }
    # Cached for its own part: the build loop fetches it itself if a dependency changed.
    [ -f "$CACHE/stamps/$name" ] && [ "$(head -1 "$CACHE/stamps/$name" | cut -d'|' -f1 | sed 's/ *$//')" = "$own" ] && continue
    fetch_into "$name" "$pkg"
  done
}
fetch_into() {  # fetch_into NAME PKG: unpacks the source into $RUN/NAME, the version into NAME.ready
  local v="" TIMES="$RUN/$1.fetch"
  mkdir -p "$RUN/$1"
  phase fetch fetch_source_to "$RUN/$1" "$2" "$RUN/$1.version" || true
  [ -s "$RUN/$1.version" ] && v="$(cat "$RUN/$1.version")"
  echo "${v:-failed}" >"$RUN/$1.ready.tmp" && mv "$RUN/$1.ready.tmp" "$RUN/$1.ready"
}
fetch_source_to() { (cd "$1" && fetch_source "$2" >"$3"); }
selected() {  # KORV_WIN_ONLY="a b": build just those (another run may do the rest at the same time)
  [ -z "${KORV_WIN_ONLY:-}" ] || grep -qw -- "$1" <<<"$KORV_WIN_ONLY"
}
FETCHER_PID=""
cleanup() {
  if [ -n "$FETCHER_PID" ]; then kill "$FETCHER_PID" 2>/dev/null || true; fi
  if [ -n "${LANE2_PID:-}" ]; then kill "$LANE2_PID" 2>/dev/null || true; fi
  rm -rf "$RUN"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# Two lanes of libraries at once, so that the single-threaded configure steps of one lane leave
# the other core to the other lane's compiles. Lane 2 is a second run of this script, with a
# fetcher of its own; the lanes share nothing but zlib, which lane 2 does not need.
LANE2="harfbuzz brotli libsodium sdl2"
LANE2_PID=""
if [ $CHECK_ONLY = 0 ] && [ -z "${KORV_WIN_ONLY:-}" ]; then
  KORV_WIN_ONLY="$LANE2" "$0" > >(sed -u 's/^/  lane 2: /') 2>&1 &
  LANE2_PID=$!
  lane1=""
  for entry in "${LIBS[@]}"; do
    name="${entry%%|*}"
    grep -qw -- "$name" <<<"$LANE2" || lane1+="$name "
  done
  export KORV_WIN_ONLY="$lane1"
fi
if [ $CHECK_ONLY = 0 ]; then
  fetcher >"$CACHE/logs/fetch.$$.log" 2>&1 &
  FETCHER_PID=$!
fi

load() { cut -d' ' -f1-3 /proc/loadavg; }
run_start=$(date +%s)
[ $CHECK_ONLY = 1 ] || echo "build-windows-libs: $JOBS jobs, load average $(load) at the start"
[ $CHECK_ONLY = 1 ] ||
  printf '%-42s %s\n' "" "wall/CPU seconds: fetch  configure  compile  install  total"
total=${#LIBS[@]}; i=0; built=0
for entry in "${LIBS[@]}"; do
  IFS='|' read -r name pkg rev deps <<<"$entry"
  i=$((i + 1))
  selected "$name" || continue
  # One build of a library at a time; a run that waited finds it cached.
  exec {lock}>"$CACHE/stamps/$name.lock"
  flock "$lock"
  want="$(want_own "$name" "$pkg" "$rev")" ||
    { echo "build-windows-libs: no source package $pkg (deb-src entry missing?)" >&2; exit 1; }
  for d in $deps; do want+=" | $(head -1 "$CACHE/stamps/$d")"; done
  if cached "$name" "$want"; then
    printf '[%2d/%d] %-14s %-26s cached\n' "$i" "$total" "$name" "$(sed -n 2p "$CACHE/stamps/$name")"
    exec {lock}>&-
    continue
  fi
  if [ $CHECK_ONLY = 1 ]; then echo "build-windows-libs: $name is not built for $want"; exit 1; fi
  start=$(date +%s.%N)
  SRCDIR="$RUN/$name"; BUILD="$CACHE/build/$name"; LOG="$CACHE/logs/$name.log"
  export TIMES="$CACHE/logs/$name.times"
  rm -f "$TIMES"
  # The fetcher's copy, or (when a dependency changed under a cached library) a fetch of our own.
  while [ ! -f "$RUN/$name.ready" ] && kill -0 "$FETCHER_PID" 2>/dev/null; do sleep 0.2; done
  [ -f "$RUN/$name.ready" ] || { rm -rf "$SRCDIR"; fetch_into "$name" "$pkg"; }
  VERSION="$(cat "$RUN/$name.ready")"
  if [ "$VERSION" = failed ] || [ "$VERSION" = no-source ]; then
    echo "build-windows-libs: cannot fetch the source of $pkg ($want)" >&2; exit 1
  fi
  fetch_wait=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.0f", b - a}')
  # The line is printed whole once the library is done: the other lane prints between.
  head="$(printf '[%2d/%d] %-14s %-26s ' "$i" "$total" "$name" "$VERSION")"
  rm -rf "$BUILD"
  set +e
  ( set -ex; cd "$SRCDIR"; cd "$(find . -mindepth 1 -maxdepth 1 -type d | head -1)"; "build_$name" ) >"$LOG" 2>&1
  rc=$?; set -e
  if [ $rc -ne 0 ]; then
    echo "$head FAILED"; tail -30 "$LOG" >&2; echo "build-windows-libs: full log in $LOG" >&2; exit 1
  fi
  printf '%s\n%s\n' "$want" "$VERSION" > "$CACHE/stamps/$name"
  cat "$RUN/$name.fetch" >>"$TIMES" 2>/dev/null || true
  rm -rf "$BUILD" "$SRCDIR"
  w=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.0f", b - a}')
  c=$(awk '$1 != "fetch" {c += $3} END {printf "%.0f", c}' "$TIMES")
  echo "$head$(phase_sum "$TIMES" fetch) $(phase_sum "$TIMES" configure) $(phase_sum "$TIMES" compile)" \
    "$(phase_sum "$TIMES" install)  $w/$c (waited ${fetch_wait} s for the source)"
  built=$((built + 1))
  exec {lock}>&-
done
if [ -n "$LANE2_PID" ]; then
  wait "$LANE2_PID" || { LANE2_PID=""; echo "build-windows-libs: lane 2 failed" >&2; exit 1; }
  LANE2_PID=""
  "$0" --check >/dev/null || { echo "build-windows-libs: a library is still missing" >&2; exit 1; }
fi
if [ $built -gt 0 ]; then
  all_cpu=$(cat "$CACHE"/logs/*.times 2>/dev/null | awk '$1 != "fetch" {c += $3} END {printf "%.0f", c}')
  echo "build-windows-libs: $built built in $(( $(date +%s) - run_start )) s wall," \
    "load average $(load) at the end; build CPU of all cached libraries ${all_cpu} s"
fi

# curl's CMake leaves the static-library define out of its .pc file (without it the headers
# ask for the DLL's imports) and names -lpthread, which is the DLL's import library here.
pc="$PREFIX/lib/pkgconfig/libcurl.pc"
if [ -f "$pc" ]; then
  grep -q CURL_STATICLIB "$pc" || sed -i 's/^Cflags: .*/& -DCURL_STATICLIB/' "$pc"
  sed -i 's/ -lpthread\b//g' "$pc"
fi
