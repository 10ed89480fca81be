#!/usr/bin/env bash
# Runs the demo against a release build directory: packs content/demo with hallpack, serves the tree
# with hallserve on a loopback port chosen at run time, runs hallhost against it with a fresh data
# root, and stops the server.
set -euo pipefail
BUILD=${1:?usage: tools/demo.sh BUILD_DIR}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/hall-demo.XXXXXX")
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

step() { printf '[demo] %s\n' "$*" >&2; }

step "packing content/demo"
"$BUILD/apps/hallpack/hallpack" build "$ROOT/content/demo" "$WORK/tree" --app "$WORK/app" >&2

step "starting hallserve"
"$BUILD/apps/hallserve/hallserve" --root "$WORK/tree" --http 127.0.0.1:0 >"$WORK/serve.out" 2>"$WORK/serve.log" &
SERVER_PID=$!
URL=""
for _ in $(seq 1 100); do
  URL=$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$WORK/serve.out" | head -n 1)
  [ -n "$URL" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/serve.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$URL" ] || { step "hallserve did not start"; exit 1; }
# The download servers of the URL configuration are this server too.
printf '%s\n' "${URL#http://}" | sed 's#/$##' >"$WORK/tree/CommonQuorvex/Urlconfig_inserver.txt"
step "serving on $URL"

step "running hallhost"
"$BUILD/apps/hallhost/hallhost" --content "$WORK/app" --data-root "$WORK/data" --server "$URL" \
  --frames 30 --fps 60
step "hallhost exited cleanly"
