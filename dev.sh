#!/usr/bin/env bash
# Developer entry point: ./dev.sh deps|build [preset [target...]]|test|demo|bench|fuzz [seconds]|fmt|api-docs
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}

# Compiler output is cached across builds and work trees when ccache is installed: paths below the
# checkout are hashed relative to it, so two clones share their cache. Files compiled with a
# precompiled header are cached only when ccache may leave its timestamps and macros aside.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config clang libclang-rt-14-dev
  libluajit-5.1-dev lua-lpeg-dev lua-socket-dev lua-cjson-dev
  zlib1g-dev libcurl4-openssl-dev nettle-dev libsqlite3-dev libzip-dev
  libasio-dev libcpp-httplib-dev nlohmann-json3-dev libtomlplusplus-dev libcli11-dev
  libstb-dev libglm-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libdeflate-dev libsdl2-dev libcairo2-dev libpango1.0-dev fonts-wqy-microhei xvfb xauth xdotool
  curl ca-certificates ccache lld
)

log() { printf '[dev.sh] %s\n' "$*" >&2; }

# CI builds treat compiler warnings as errors; local builds only show them.
# Their debug builds keep line tables only (-g1): sanitizer reports still name file and line, nobody
# steps through a CI build in a debugger, and full debug information is a large part of compile time.
CONFIGURE_FLAGS=()
if [ "${CI:-}" = "true" ]; then
  CONFIGURE_FLAGS+=(-DHALL_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
fi

cmd_deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  log "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# cmd_build PRESET [TARGET...]: configure, then build the targets named (everything by default).
cmd_build() {
  local preset=${1:-dev}
  shift || true
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --preset "$preset" "${CONFIGURE_FLAGS[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS" "${targets[@]}"
}

cmd_test() {
  cmd_deps
  cmd_build dev
  ctest --preset dev -j "$JOBS"
}

cmd_tsan() {
  local label=${1:-threaded}
  cmd_deps
  # Only the threaded folders' tests run by default: the other test programs are not built.
  if [ "$label" = "threaded" ]; then
    cmd_build tsan hall_threaded_tests
  else
    cmd_build tsan
  fi
  ctest --preset tsan -j "$JOBS" -L "$label"
}

cmd_demo() {
  cmd_deps
  cmd_build release
  exec "$ROOT/tools/demo.sh" "$ROOT/build/release"
}

cmd_bench() {
  cmd_deps
  cmd_build release
  local status=0
  for b in "$ROOT"/build/release/bench/*/bench_*; do
    [ -x "$b" ] || continue
    log "running $(basename "$b")"
    "$b" --benchmark_min_time=0.2 || status=1
  done
  return $status
}

# fuzz_one TARGET SECONDS: one libFuzzer run from the seeds (and what earlier runs found); its output
# goes to build/fuzz/NAME.log and its exit status to NAME.status.
fuzz_one() {
  local f=$1 seconds=$2 name
  name=$(basename "$f")
  local corpus="$ROOT/fuzz/corpus/${name#fuzz_}"
  local work="$ROOT/build/fuzz/corpus/${name#fuzz_}"
  local out="$ROOT/build/fuzz/${name}.log"
  mkdir -p "$work"
  log "fuzzing $name for ${seconds}s"
  local status=0
  "$f" -max_total_time="$seconds" -print_final_stats=1 "$work" "$corpus" >"$out" 2>&1 || status=$?
  echo "$status" >"$ROOT/build/fuzz/${name}.status"
}

# cmd_fuzz [SECONDS]: every target for SECONDS, FUZZ_JOBS of them at a time (default 1, so that the
# figures of a run are not shared with its neighbours; each target runs on one core).
cmd_fuzz() {
  local seconds=${1:-60} parallel=${FUZZ_JOBS:-1}
  cmd_deps
  cmd_build fuzz hall_fuzz_targets
  local targets=() f
  for f in "$ROOT"/build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] && targets+=("$f")
  done
  local running=0
  for f in "${targets[@]}"; do
    rm -f "$ROOT/build/fuzz/$(basename "$f").status"
    fuzz_one "$f" "$seconds" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait || true
  local status=0 summary="" name out cov execs
  for f in "${targets[@]}"; do
    name=$(basename "$f")
    out="$ROOT/build/fuzz/${name}.log"
    if [ "$(cat "$ROOT/build/fuzz/${name}.status" 2>/dev/null || echo missing)" != "0" ]; then
      status=1
      log "$name failed:"
      tail -n 40 "$out" >&2
    fi
    # The last status line carries the coverage reached; the final stats the speed.
    cov=$(grep -o 'cov: [0-9]*' "$out" | tail -n 1 | cut -d' ' -f2)
    execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out" | tail -n 1)
    summary+=$(printf '%-22s coverage %6s   execs/s %8s' "$name" "${cov:-?}" "${execs:-?}")$'\n'
  done
  printf '%s' "$summary" >&2
  return $status
}

# Regenerates docs/script-api.md and docs/hall-api.lua from the live registration (hallhost --api-dump).
cmd_api_docs() {
  cmd_deps
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j "$JOBS" --target hall_api_docs
}

cmd_fmt() {
  git ls-files '*.cpp' '*.h' '*.hpp' | xargs clang-format -i
}

case "${1:-}" in
  deps) cmd_deps ;;
  build) shift; cmd_build "$@" ;;
  test) cmd_test ;;
  tsan) shift; cmd_tsan "$@" ;;
  demo) cmd_demo ;;
  bench) cmd_bench ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  fmt) cmd_fmt ;;
  api-docs) cmd_api_docs ;;
  *)
    echo "usage: ./dev.sh deps|build [dev|release|tsan|fuzz [target...]]|test|tsan [label]|demo|bench|fuzz [seconds]|fmt|api-docs" >&2
    exit 2 ;;
esac
