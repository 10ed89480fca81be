#!/usr/bin/env bash
# Runs the demo against a release build directory: packs content/demo with hallpack (signed with a
# release key made for the run, which the host is told to require), serves the tree
# with hallserve on a loopback port chosen at run time, runs hallhost against it with a fresh data
# root, and stops the server. The same hallserve runs the game server with a demo account; the
# scripts log in through it and sit down at a table.
#
# DEMO_PASSWORD sets the demo account's password on the server (default: the one the demo scripts
# log in with); with another one the login must be refused and reported to the scripts, which the
# tests check with DEMO_EXPECT=refused.
#
# The first run writes two screenshots into DEMO_SHOTS (default BUILD; empty: none): demo-update.png
# (the update progress) and demo-hall.png (the hall after the login, at 3.8 s: after the button's
# clicks the demo moves on to its second scene). DEMO_WINDOW=1 runs the first
# start in a window on a virtual display (xvfb-run) and clicks the button through the window system
# (xdotool) instead of the input script; it exits with 77 (skipped) when xvfb-run is not installed.
# DEMO_AUDIO names the WAV file the host mixes its sound into (default build/demo-audio.wav).
set -euo pipefail
BUILD=${1:?usage: tools/demo.sh BUILD_DIR}
PASSWORD=${DEMO_PASSWORD:-demo123}
EXPECT=${DEMO_EXPECT:-login}
WINDOW=${DEMO_WINDOW:-0}
SHOTS=${DEMO_SHOTS-$BUILD}
if [ "$WINDOW" = 1 ] && ! command -v xvfb-run >/dev/null 2>&1; then
  printf '[demo] skipped: the window run needs xvfb-run (Debian package xvfb)\n' >&2
  exit 77
fi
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

# Every release is signed with a key made for this run (kept in WORK, so parallel runs never share
# one); the host trusts only its public half.
step "making the release key"
"$BUILD/apps/hallpack/hallpack" keygen "$WORK/release.key" >"$WORK/release.pub.txt"
printf '[update]\npublic_key = "%s"\n' "$(cat "$WORK/release.pub.txt")" >"$WORK/host.toml"

step "packing content/demo (signed release 1, also the app's packaged copy)"
"$BUILD/apps/hallpack/hallpack" build "$ROOT/content/demo" "$WORK/tree" --app "$WORK/app" \
  --sign "$WORK/release.key" >&2
# A changed script on the server: the packaged copy is older, so the first run downloads it. The
# served tree is rebuilt from the changed content as release 2.
cp -r "$ROOT/content/demo" "$WORK/content"
printf '\n-- served %s\n' "$(date +%s)" >>"$WORK/content/lua/Logic/Network.lua"
step "packing the changed content (signed release 2, served)"
"$BUILD/apps/hallpack/hallpack" build "$WORK/content" "$WORK/tree" --sign "$WORK/release.key" >&2
grep -qx 'release 2' "$(ls -d "$WORK"/tree/*/linux)/files.txt.sig" || { step "the served tree is not release 2"; exit 1; }

# The demo account: the file keeps only a salted hash of the password's digest.
printf '%s\n' "$PASSWORD" | "$BUILD/apps/hallserve/hallserve" --make-account '10001|demo|Demo player' >"$WORK/accounts.txt"

step "starting hallserve"
# Seed 7 deals the demo's slot game a mary round and a win to double up (tests/hallserve_game pins it).
"$BUILD/apps/hallserve/hallserve" --root "$WORK/tree" --http 127.0.0.1:0 --game 127.0.0.1:0 --seed 7 \
  --accounts "$WORK/accounts.txt" >"$WORK/serve.out" 2>"$WORK/serve.log" &
SERVER_PID=$!
URL=""
for _ in $(seq 1 100); do
  URL=$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$WORK/serve.out" | head -n 1)
  [ -n "$URL" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/serve.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$URL" ] || { step "hallserve did not start"; exit 1; }
GAME=""
for _ in $(seq 1 100); do
  GAME=$(sed -n 's/^game server listening on \(127\.0\.0\.1:[0-9]*\)$/\1/p' "$WORK/serve.out" | head -n 1)
  [ -n "$GAME" ] && break
  sleep 0.1
done
[ -n "$GAME" ] || { step "the game server did not start"; cat "$WORK/serve.log" >&2; exit 1; }
# The scripts find the game server in the port list.
printf '%s\n' "$GAME" >"$WORK/tree/CommonQuorvex/portconfig_inserver.txt"
step "game server on $GAME"
# The download servers of the URL configuration are this server too.
printf '%s\n' "${URL#http://}" | sed 's#/$##' >"$WORK/tree/CommonQuorvex/Urlconfig_inserver.txt"
step "serving on $URL"

# The clicks and the second scene's screenshot keys in one input file, in time order.
grep -hv '^[[:space:]]*\(#\|$\)' "$ROOT/content/demo/input/click.txt" "$ROOT/content/demo/input/capture.txt" |
  sort -s -n -k1,1 >"$WORK/input.txt"

# The first run extracts the packaged tree, checks the server and downloads what differs, showing the
# update progress; the second finds everything current and downloads nothing.
# The mix of each run goes to DEMO_AUDIO, by default build/demo-audio.wav (the second run's replaces the
# first's). Demos run side by side (the tests) need a file each.
AUDIO=${DEMO_AUDIO:-$ROOT/build/demo-audio.wav}
mkdir -p "$(dirname "$AUDIO")"
run_host() {
  local shots=()
  if [ "$1" = 1 ] && [ -n "$SHOTS" ]; then
    shots=(--screenshot "$SHOTS/demo-update.png@${DEMO_UPDATE_SHOT_AT:-0.5}"
      --screenshot "$SHOTS/demo-hall.png@${DEMO_HALL_SHOT_AT:-3.8}")
  fi
  if [ "$WINDOW" = 1 ] && [ "$1" = 1 ]; then
    # The button is clicked through the X server once the scripts have bound it.
    HOST="$BUILD/apps/hallhost/hallhost" LOG="$WORK/host$1.log" xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
      "$HOST" --window "$@" >"$LOG" 2>&1 &
      host=$!
      for _ in $(seq 1 200); do grep -q "demo hall: ClickButton bound" "$LOG" && break; sleep 0.05; done
      id=$(xdotool search --sync --name "^hallhost$" | head -n 1)
      xdotool mousemove --window "$id" 640 360 sleep 0.2 click 1
      wait "$host"' _ --config "$WORK/host.toml" --content "$WORK/app" --data-root "$WORK/data" --server "$URL" --frames 600 --fps 60 \
      --progress never --audio "$AUDIO" "${shots[@]}" || { cat "$WORK/host$1.log" >&2; step "run $1: the window run failed"; exit 1; }
    cat "$WORK/host$1.log" >&2
  else
    "$BUILD/apps/hallhost/hallhost" --config "$WORK/host.toml" --content "$WORK/app" --data-root "$WORK/data" --server "$URL" \
      --input "$WORK/input.txt" --frames 1000 --fps 120 --progress always --audio "$AUDIO" \
      --sdk-log "$WORK/sdk$1.jsonl" "${shots[@]}" 2>&1 |
      tee "$WORK/host$1.log" >&2
  fi
  grep -q "hallhost: updates must be signed by $(cat "$WORK/release.pub.txt")" "$WORK/host$1.log" || { step "run $1: the host does not check signatures"; exit 1; }
  grep -q "files.txt: signed release 2 accepted" "$WORK/host$1.log" || { step "run $1: the signed release 2 was not accepted"; exit 1; }
  grep -q "demo hall: GameManager.OnInitOK" "$WORK/host$1.log" || { step "run $1: the scripts did not start"; tail -n 40 "$WORK/host$1.log" >&2; exit 1; }
  grep -q "demo hall: ClickButton clicked" "$WORK/host$1.log" || { step "run $1: the button did not react to the click"; exit 1; }
  grep -q "demo hall: reward arrived" "$WORK/host$1.log" || { step "run $1: the flying reward did not arrive"; exit 1; }
  grep -q "demo hall: music playing" "$WORK/host$1.log" || { step "run $1: the music did not start"; exit 1; }
  grep -q "demo hall: tap sound" "$WORK/host$1.log" || { step "run $1: the click made no sound"; exit 1; }
  [ "$(stat -c %s "$AUDIO")" -gt 44 ] || { step "run $1: $AUDIO holds no sound"; exit 1; }
  grep -q "demo hall: reward arrived" "$WORK/host$1.log" || { step "run $1: the flying reward did not arrive"; exit 1; }
  if [ "$EXPECT" = refused ]; then
    grep -q "demo hall: login refused" "$WORK/host$1.log" || { step "run $1: the refused login did not reach the scripts"; exit 1; }
    ! grep -q "demo hall: room list: room " "$WORK/host$1.log" || { step "run $1: a room list came after a refused login"; exit 1; }
    return
  fi
  grep -q "demo hall: room list: room " "$WORK/host$1.log" || { step "run $1: no room list after the login"; exit 1; }
  grep -q "demo hall: table scene received" "$WORK/host$1.log" || { step "run $1: the table's scene did not arrive"; exit 1; }
  # The games after the table: three spins (one with mary rounds, one double-up), then a blackjack hand.
  for spin in 1 2 3; do
    grep -q "demo slot: spin $spin: reels .* win " "$WORK/host$1.log" || { step "run $1: slot spin $spin missing"; exit 1; }
  done
  grep -Eq "demo slot: spin [0-9]+: mary round stops" "$WORK/host$1.log" || { step "run $1: no mary round"; exit 1; }
  grep -Eq "demo slot: spin [0-9]+: double-up dice" "$WORK/host$1.log" || { step "run $1: no double-up"; exit 1; }
  grep -q "demo slot: left the table" "$WORK/host$1.log" || { step "run $1: the slot table was not left"; exit 1; }
  grep -q "demo blackjack: dealt " "$WORK/host$1.log" || { step "run $1: no blackjack deal"; exit 1; }
  grep -q "demo blackjack: game end: " "$WORK/host$1.log" || { step "run $1: the blackjack hand did not end"; exit 1; }
  grep -q "demo blackjack: left the table" "$WORK/host$1.log" || { step "run $1: the blackjack table was not left"; exit 1; }
  grep -q "demo games: observer: seated" "$WORK/host$1.log" || { step "run $1: the game observer heard nothing"; exit 1; }
  # The window run is clicked once through the window system: the button keeps the start scene.
  if [ "$WINDOW" != 1 ] || [ "$1" != 1 ]; then
    check_panels_and_scenes "$1"
  fi
}

# The login panel through PanelManager, the second scene through GlobeScen with its loading texts, one
# CaptureTool screenshot (copied into DEMO_SHOTS) and the SDK calls in the SDK log.
check_panels_and_scenes() {
  grep -q "CreatePanel::>> LoginPanel" "$WORK/host$1.log" || { step "run $1: PanelManager made no LoginPanel"; exit 1; }
  grep -q "demo hall: LoginPanel opened under GuiCamera" "$WORK/host$1.log" || { step "run $1: the panel's function was not called"; exit 1; }
  grep -q "demo hall: loading text 正在加载场景" "$WORK/host$1.log" || { step "run $1: no loading text"; exit 1; }
  grep -q "demo hall: second scene GameTable is running" "$WORK/host$1.log" || { step "run $1: the second scene did not start"; exit 1; }
  local shot
  shot=$(sed -n 's/^.*CaptureTool: saved \(.*\.png\)$/\1/p' "$WORK/host$1.log" | tail -n 1)
  [ -n "$shot" ] && [ -f "$shot" ] || { step "run $1: CaptureTool saved no screenshot"; exit 1; }
  if [ -n "$SHOTS" ]; then
    rm -f "$SHOTS"/screenShot_*.png
    cp "$shot" "$SHOTS/"
    step "run $1: CaptureTool screenshot $SHOTS/$(basename "$shot")"
  fi
  grep -q '"call":"Initialize"' "$WORK/sdk$1.jsonl" || { step "run $1: the SDK log has no Initialize"; exit 1; }
}

[ -z "$SHOTS" ] || rm -f "$SHOTS/demo-update.png" "$SHOTS/demo-hall.png"
step "running hallhost (first start: extraction and update)"
run_host 1
if [ -n "$SHOTS" ]; then
  for shot in demo-update demo-hall; do
    [ -s "$SHOTS/$shot.png" ] || { step "run 1: no screenshot $SHOTS/$shot.png"; exit 1; }
  done
  step "screenshots: $SHOTS/demo-update.png $SHOTS/demo-hall.png"
fi
first=$(wc -l <"$WORK/serve.log" | tr -d ' ')
step "first start: $(grep '^GET /[^ ]*/linux/' "$WORK/serve.log" | grep -vc 'files.txt' || true) file(s) downloaded"
step "running hallhost (second start: nothing to download)"
run_host 2
again=$(tail -n +"$((first + 1))" "$WORK/serve.log" | grep '^GET /[^ ]*/linux/' | grep -vc 'files.txt' || true)
if [ "$again" != "0" ]; then
  step "the second start downloaded $again file(s)"; exit 1
fi
step "hallhost exited cleanly twice; the second start downloaded nothing"
step "the mix of the second run: $AUDIO ($(stat -c %s "$AUDIO") bytes)"
