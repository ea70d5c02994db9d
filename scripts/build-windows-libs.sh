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
CHECK_ONLY=0
[ "${1:-}" = "--check" ] && CHECK_ONLY=1
mkdir -p "$CACHE/src" "$CACHE/build" "$CACHE/stamps" "$CACHE/logs" "$PREFIX/lib/pkgconfig" "$PREFIX/include"

# name | Debian source package | recipe revision | libraries it builds on
LIBS=(
  "zlib|zlib|1|"
  "libpng|libpng1.6|1|zlib"
  "freetype|freetype|2|zlib"
  "harfbuzz|harfbuzz|1|"
  "brotli|brotli|1|"
  "sqlite|sqlite3|1|"
  "libsodium|libsodium|2|"
  "mpg123|mpg123|1|"
  "libzip|libzip|1|zlib"
  "curl|curl|1|zlib"
  "sdl2|libsdl2|2|"
  "nlohmann-json|nlohmann-json3|1|"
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
  cmake -S "$src" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DKORV_WIN_PREFIX="$PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS=-O2 "$@"
  cmake --build "$BUILD" -j "$JOBS"
  cmake --install "$BUILD"
}

autotools_lib() {  # autotools_lib [configure options...], run in the source folder
  [ -x configure ] || autoreconf -fi
  ./configure --host=$HOST --prefix="$PREFIX" --disable-shared --enable-static \
    CFLAGS=-O2 CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" "$@"
  make -j "$JOBS"
  make install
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
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    $CC -O2 -c $f.c -o "$BUILD/$f.o"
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
  cmake_lib . -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$PREFIX" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_harfbuzz() {  # the single-file build: no generator needed
  mkdir -p "$BUILD" "$PREFIX/include/harfbuzz"
  $CXX -O2 -std=c++11 -fno-exceptions -fno-rtti -fno-threadsafe-statics -c src/harfbuzz.cc \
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
  (cd "$BUILD" && CC=gcc AR=ar RANLIB=ranlib "$OLDPWD/configure" --disable-tcl >/dev/null &&
    make sqlite3.c)
  $CC -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -c "$BUILD/sqlite3.c" -o "$BUILD/sqlite3.o"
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
  cmake_lib . -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON \
    -DZLIB_ROOT="$PREFIX" -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
}

build_sdl2() {  # the game draws into the window's surface: no renderer, no GL
  cmake_lib . -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_RENDER=OFF \
    -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF
}

build_nlohmann-json() {
  cmake_lib . -DJSON_BuildTests=OFF -DJSON_Install=ON
}

total=${#LIBS[@]}; i=0
for entry in "${LIBS[@]}"; do
  IFS='|' read -r name pkg rev deps <<<"$entry"
  i=$((i + 1))
  # KORV_WIN_ONLY="a b": build just those (another run may do the rest at the same time).
  if [ -n "${KORV_WIN_ONLY:-}" ] && ! grep -qw -- "$name" <<<"$KORV_WIN_ONLY"; then continue; fi
  # One build of a library at a time; a run that waited finds it cached.
  exec {lock}>"$CACHE/stamps/$name.lock"
  flock "$lock"
  versions="$(debian_versions "$pkg")"
  [ -n "$versions" ] || { echo "build-windows-libs: no source package $pkg (deb-src entry missing?)" >&2; exit 1; }
  want="$pkg [$versions] recipe $rev"
  for d in $deps; do want+=" | $(head -1 "$CACHE/stamps/$d")"; done
  if [ -f "$CACHE/stamps/$name" ] && [ "$(head -1 "$CACHE/stamps/$name")" = "$want" ]; then
    printf '[%2d/%d] %-14s %-28s cached\n' "$i" "$total" "$name" "$(sed -n 2p "$CACHE/stamps/$name")"
    exec {lock}>&-
    continue
  fi
  if [ $CHECK_ONLY = 1 ]; then echo "build-windows-libs: $name is not built for $want"; exit 1; fi
  start=$(date +%s)
  SRCDIR="$CACHE/src/$name"; BUILD="$CACHE/build/$name"; LOG="$CACHE/logs/$name.log"
  rm -rf "$SRCDIR" "$BUILD"; mkdir -p "$SRCDIR"
  if ! VERSION="$(cd "$SRCDIR" && fetch_source "$pkg")"; then
    echo "build-windows-libs: cannot fetch the source of $pkg ($versions)" >&2; exit 1
  fi
  printf '[%2d/%d] %-14s %-28s building ...' "$i" "$total" "$name" "$VERSION"
  set +e
  ( set -ex; cd "$SRCDIR"; cd "$(find . -mindepth 1 -maxdepth 1 -type d | head -1)"; "build_$name" ) >"$LOG" 2>&1
  rc=$?; set -e
  if [ $rc -ne 0 ]; then
    echo " FAILED"; tail -30 "$LOG" >&2; echo "build-windows-libs: full log in $LOG" >&2; exit 1
  fi
  printf '%s\n%s\n' "$want" "$VERSION" > "$CACHE/stamps/$name"
  rm -rf "$BUILD"
  echo " done in $(( $(date +%s) - start )) s"
  exec {lock}>&-
done

# curl's CMake leaves the static-library define out of its .pc file (without it the headers
# ask for the DLL's imports) and names -lpthread, which is the DLL's import library here.
pc="$PREFIX/lib/pkgconfig/libcurl.pc"
if [ -f "$pc" ]; then
  grep -q CURL_STATICLIB "$pc" || sed -i 's/^Cflags: .*/& -DCURL_STATICLIB/' "$pc"
  sed -i 's/ -lpthread\b//g' "$pc"
fi
