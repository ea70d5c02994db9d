#!/usr/bin/env bash
# Makes a release: the Windows installer signed with minisign, the update manifest, the Linux
# .deb and SHA256SUMS, then checks them. The output folder goes on the server as it is.
#   scripts/release.sh VERSION --key SECRET_KEY_FILE --base-url URL [--notes FILE] [--out DIR]
# The key's password comes from KORV_MINISIGN_PASSWORD or is asked for on the terminal (a key
# made with `minisign -G -W` has none).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

usage() {
  echo "usage: scripts/release.sh VERSION --key SECRET_KEY_FILE --base-url URL [--notes FILE] [--out DIR]" >&2
  exit 2
}
say() { echo "== release: $*"; }
fail() { echo "release: $*" >&2; exit 1; }

[ $# -ge 1 ] || usage
VERSION="$1"; shift
KEY="" BASE="" NOTES="" OUT=""
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --key) KEY="$2" ;;
    --base-url) BASE="$2" ;;
    --notes) NOTES="$2" ;;
    --out) OUT="$2" ;;
    *) usage ;;
  esac
  shift 2
done
[[ $VERSION =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]] ||
  fail "VERSION must be MAJOR.MINOR.PATCH, not '$VERSION'"
[ -n "$KEY" ] && [ -n "$BASE" ] || usage
[ -f "$KEY" ] || fail "no secret key at $KEY"
[[ $BASE =~ ^https://[^/?#]+(/[^?#]*)?$ ]] || fail "--base-url must be an https URL, not '$BASE'"
[[ $BASE == */ ]] || BASE="$BASE/"
[ -z "$NOTES" ] || [ -f "$NOTES" ] || fail "no notes file at $NOTES"
OUT="${OUT:-out/release/$VERSION}"
if [ -e "$OUT" ] && [ -n "$(ls -A "$OUT")" ]; then fail "$OUT is not empty"; fi
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
KEY="$(cd "$(dirname "$KEY")" && pwd)/$(basename "$KEY")"
[ -z "$NOTES" ] || NOTES="$(cd "$(dirname "$NOTES")" && pwd)/$(basename "$NOTES")"

say "set-up"
scripts/setup-release.sh

# The password, once: encrypted keys say "Sc" (scrypt) where plain ones have two zero bytes.
PASSWORD="${KORV_MINISIGN_PASSWORD:-}"
kdf="$(sed -n 2p "$KEY" | base64 -d 2>/dev/null | head -c 4 | tail -c 2 | od -An -c | tr -d ' ')"
if [ "$kdf" = "Sc" ] && [ -z "$PASSWORD" ]; then
  (: </dev/tty) 2>/dev/null || fail "the key has a password: set KORV_MINISIGN_PASSWORD or run on a terminal"
  read -rs -p "Password of $KEY: " PASSWORD </dev/tty; echo >&2
fi
minisign_with_key() {  # the password, when there is one, goes in on standard input
  local status=0
  if [ "$kdf" = "Sc" ]; then printf '%s\n' "$PASSWORD" | minisign "$@" >/dev/null 2>"$WORK/minisign.txt" || status=$?
  else minisign "$@" </dev/null >/dev/null 2>"$WORK/minisign.txt" || status=$?; fi
  [ "$status" = 0 ] || sed 's/^Password: //' "$WORK/minisign.txt" >&2
  return "$status"
}
WORK="$(mktemp -d /tmp/korvanite-release.XXXXXX)"
SERVER_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
minisign_with_key -R -s "$KEY" -p "$WORK/release.pub" || fail "cannot open the key (wrong password?)"
PUBKEY="$(base64 -w0 "$WORK/release.pub")"

# The program itself reads latest.json from a local HTTPS server (a throw-away CA) serving the
# output folder: the release's own build finds nothing newer; an older build (the build tools'
# one, when it is older) is offered this release and, when the installer's URL answers from
# here, downloads it and checks its signature.
update_dump() {  # update_dump PROGRAM: the dump's update section after the check
  printf 'frames 2\nsettle 60000\ndump\n' |
    "$1" --headless --platform Win32 --script - --data-dir "$WORK/data-$RANDOM" \
      --update-endpoint "https://localhost:$port/files/latest.json" --update-pubkey "$PUBKEY" \
      --ca-file "$WORK/ca.crt" 2>"$WORK/stderr.txt" |
    python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["update"]))'
}
check_manifest() {
  (cd "$WORK" &&
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key \
      -out ca.crt -days 1 -subj '/CN=Korvanite release check' &&
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key \
      -out server.csr -subj '/CN=localhost' &&
    printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n' > ext.cnf &&
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt \
      -days 1 -extfile ext.cnf) >/dev/null 2>&1 || fail "openssl could not make the check's certificates"
  coproc SERVER { exec python3 tests/data/https_test_server.py "$WORK/server.crt" "$WORK/server.key" "$OUT"; }
  SERVER_PID=$SERVER_PID
  read -r -t 20 _ port <&"${SERVER[0]}" || fail "the check's HTTPS server did not start"
  local own older
  own="$(update_dump "$ROOT/$LINUX/korvanite")" || fail "the $VERSION program failed: $(cat "$WORK/stderr.txt")"
  python3 - "$own" "$VERSION" <<'PY' || fail "the $VERSION program does not take latest.json: $own"
import json, sys
u = json.loads(sys.argv[1])
print(f"  latest.json, read by the {sys.argv[2]} program: state {u['state']}, error {u['error']}")
sys.exit(0 if u["state"] == "none" and u["error"] is None and u["currentVersion"] == sys.argv[2] else 1)
PY
  local tools="$ROOT/build/win-tools/korvanite"
  local tools_version
  tools_version="$(sed -n 's/^project(korvanite VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
  if [ ! -x "$tools" ] || [ "$tools_version" = "$VERSION" ] ||
     [ "$(printf '%s\n%s\n' "$tools_version" "$VERSION" | sort -V | tail -1)" != "$VERSION" ]; then
    echo "  (no older build at hand to be offered the release)"
    return
  fi
  older="$(update_dump "$tools")" || fail "the $tools_version program failed: $(cat "$WORK/stderr.txt")"
  python3 - "$older" "$VERSION" "$tools_version" "$BASE" <<'PY' || fail "the $tools_version program is not offered $VERSION: $older"
import json, sys
u = json.loads(sys.argv[1])
version, older, base = sys.argv[2:]
print(f"  the {older} program is offered {u['version']}: state {u['state']}, error {u['error']}")
if u["version"] != version:
    sys.exit(1)
if u["progress"]["finished"]:
    # Downloaded: the signature held and the installer was written (only Windows runs it).
    ok = u["installerKind"] == "nsis" and u["error"] == "Windows installers can only be run on Windows"
    print(f"  downloaded {u['progress']['received']} bytes; installer {u['installerKind']}: {'verified' if ok else 'REFUSED'}")
    sys.exit(0 if ok else 1)
print(f"  (the installer is not reachable from here under {base})")
sys.exit(0 if u["state"] == "failed" and u["error"].startswith("Download") else 1)
PY
}

say "Windows $VERSION"
scripts/build-windows.sh --version "$VERSION" --update-endpoint "${BASE}latest.json" \
  --update-pubkey "$PUBKEY" | sed 's/^/  /'
SETUP="korvanite-$VERSION-setup.exe"
cp "out/windows/$VERSION/$SETUP" "$OUT/"

say "Linux $VERSION"
LINUX="build/release-linux"
nice cmake -S . -B "$LINUX" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORV_TESTS=OFF -DKORV_BENCH=OFF \
  -DKORV_VERSION="$VERSION" -DKORV_RELEASE_URL="$BASE" -DKORV_RELEASE_NOTES_FILE="$NOTES" \
  -DKORV_RELEASE_DATE="$(date -u +%F)" -DKORV_UPDATE_ENDPOINT="${BASE}latest.json" \
  -DKORV_UPDATE_PUBKEY="$PUBKEY" >"$WORK/linux.log" 2>&1 || { cat "$WORK/linux.log"; fail "cmake"; }
nice cmake --build "$LINUX" -j2 >"$WORK/linux.log" 2>&1 || { tail -40 "$WORK/linux.log"; fail "build"; }
(cd "$LINUX" && cpack -G DEB -B "$WORK/deb" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log"; fail "cpack"; }
cp "$WORK"/deb/korvanite_"$VERSION"_*.deb "$OUT/"
mkdir -p "$OUT/screenshots"
cp packaging/screenshots/*.png "$OUT/screenshots/"

say "signatures and manifest"
minisign_with_key -S -s "$KEY" -m "$OUT/$SETUP" -x "$OUT/$SETUP.minisig" -t "korvanite $VERSION"
python3 - "$OUT" "$VERSION" "$BASE" "$SETUP" "$NOTES" <<'PY'
import base64, datetime, json, sys
out, version, base, setup, notes = sys.argv[1:]
signature = base64.b64encode(open(f"{out}/{setup}.minisig", "rb").read()).decode()
entry = {"url": base + setup, "signature": signature}
manifest = {"version": version}
if notes:
    manifest["notes"] = open(notes, encoding="utf-8").read().strip()
manifest["pub_date"] = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
manifest["platforms"] = {"windows-x86_64-nsis": entry, "windows-x86_64": entry}
with open(f"{out}/latest.json", "w", encoding="utf-8") as f:
    json.dump(manifest, f, indent=2, ensure_ascii=False)
    f.write("\n")
PY
(cd "$OUT" && find . -type f ! -name 'SHA256SUMS*' -printf '%P\n' | LC_ALL=C sort |
  xargs -d '\n' sha256sum > SHA256SUMS)
minisign_with_key -S -s "$KEY" -m "$OUT/SHA256SUMS" -t "korvanite $VERSION checksums"

say "checking the output"
(cd "$OUT" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
# The executable's version block and the installer's both say VERSION.
for exe in "out/windows/$VERSION/korvanite.exe" "$OUT/$SETUP"; do
  strings -el "$exe" | grep -qx "$VERSION" || fail "$(basename "$exe") has no version block for $VERSION"
done
for sig in "$OUT"/*.minisig; do
  minisign -V -q -p "$WORK/release.pub" -m "${sig%.minisig}" || fail "$(basename "$sig") does not verify"
  echo "  $(basename "$sig"): verified"
done
check_manifest

say "release $VERSION in $OUT:"
(cd "$OUT" && find . -type f -printf '  %P (%s bytes)\n' | LC_ALL=C sort)
