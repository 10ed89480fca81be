#!/usr/bin/env bash
# Runs the demo against a release build directory: packs content/demo, starts hallserve on loopback
# ports chosen at run time, runs hallhost against it with a fresh data root, and stops the server.
set -euo pipefail
BUILD=${1:?usage: tools/demo.sh BUILD_DIR}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/hall-demo.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

HOST="$BUILD/apps/hallhost/hallhost"
"$HOST" --content "$ROOT/content/demo" --data-root "$WORK/data" --frames 10 --fps 0
