#!/usr/bin/env bash
# Installs a build into a fresh prefix, moves the prefix, and runs the moved programs from an unrelated
# folder: pack the demo, serve it, and run the host against it to OnInitOK. Nothing may depend on the
# build or source folders.
set -euo pipefail
BUILD=${1:?usage: tools/install-check.sh BUILD_DIR}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/hall-install.XXXXXX")
SERVER_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && { kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; }
  rm -rf "$WORK"
}
trap cleanup EXIT
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null
mv "$WORK/prefix" "$WORK/moved"
BIN="$WORK/moved/bin"
cp -r "$ROOT/content/demo" "$WORK/content"
cd "$WORK"
for program in hallhost hallpack hallserve; do
  "$BIN/$program" --version | grep -q "^$program " || { echo "$program --version failed" >&2; exit 1; }
done
[ -f "$WORK/moved/share/hallhost/cipher/default.json" ] || { echo "the profile was not installed" >&2; exit 1; }
"$BIN/hallpack" build content tree --app app >/dev/null
"$BIN/hallserve" --root tree --http 127.0.0.1:0 --game 127.0.0.1:0 --self >serve.out 2>serve.log &
SERVER_PID=$!
URL=""
for _ in $(seq 1 100); do
  URL=$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' serve.out | head -n 1)
  [ -n "$URL" ] && break
  sleep 0.1
done
[ -n "$URL" ] || { echo "hallserve did not start" >&2; cat serve.log >&2; exit 1; }
"$BIN/hallhost" --content app --data-root data --server "$URL" --fps 0 --exit-when-started \
  --progress never >host.log 2>&1 || { echo "hallhost failed" >&2; cat host.log >&2; exit 1; }
grep -q "OnInitOK" host.log || { echo "the scripts did not start" >&2; cat host.log >&2; exit 1; }
echo "install check: the moved programs pack, serve and run the demo"
