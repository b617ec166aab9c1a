#!/usr/bin/env bash
# The Windows part that this machine can build: the platform layer, the simulated handheld and
# their tests (everything that needs no Qt), cross-built with MinGW-w64 and run under Wine.
#
#   1. installs the cross compiler, Wine and GoogleTest's sources if they are missing;
#   2. builds cmake/windows with the MinGW-w64 tool chain into ${KAVELO_WINDOWS_BUILD_DIR:-build-windows};
#   3. sets up a Wine prefix inside that folder;
#   4. runs the tests under Wine (CTest) inside a network namespace of its own, with one veth
#      adapter and two planted ARP rows that the platform tests expect to find;
#   5. runs the Linux kavelo-cli (from ${KAVELO_BUILD_DIR:-build}, built if missing) against the
#      Linux kavelo-sim and against kavelo-sim.exe under Wine, and compares what they did.
#
# Needs root (apt-get, network namespaces). Options come from the environment: KAVELO_WERROR=ON,
# KAVELO_JOBS (parallel compile jobs, default: the number of cores). Ends with a PASS or FAIL
# line and the time it took.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

build_dir="${KAVELO_WINDOWS_BUILD_DIR:-build-windows}"
linux_build_dir="${KAVELO_BUILD_DIR:-build}"
jobs="${KAVELO_JOBS:-$(nproc)}"

if [ "$(id -u)" -ne 0 ]; then
  echo "cross-windows: needs root (network namespaces, apt-get)" >&2
  exit 1
fi

# 1. Tools. wine64 runs 64-bit programs; without the 32-bit half Wine warns once per prefix.
scripts/install-deps.sh --no-install-recommends g++-mingw-w64-x86-64-posix wine wine64 googletest \
  cmake ninja-build iproute2 >/dev/null

# 2. The cross build.
cmake -S cmake/windows -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/windows/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKAVELO_WERROR="${KAVELO_WERROR:-OFF}" >/dev/null
cmake --build "$build_dir" -j "$jobs"
if [ ! -x "$linux_build_dir/kavelo-cli" ] || [ ! -x "$linux_build_dir/sim/kavelo-sim" ]; then
  KAVELO_BUILD_DIR="$linux_build_dir" scripts/build.sh
fi
built=$(date +%s)

# 3. Wine, in a prefix of the build's own.
export WINEPREFIX="$PWD/$build_dir/wine-prefix" WINEDEBUG=-all WINEARCH=win64
namespace="kvwin$$"
cleanup() {
  ip netns exec "$namespace" wineserver -k 2>/dev/null || true
  ip netns del "$namespace" 2>/dev/null || true
}
trap cleanup EXIT

ip netns add "$namespace"
ip -n "$namespace" link set lo up
ip -n "$namespace" link add kvw0 type veth peer name kvw1
ip -n "$namespace" addr add 10.77.9.1/24 dev kvw0
ip -n "$namespace" link set kvw0 up
ip -n "$namespace" link set kvw1 up
ip -n "$namespace" neigh add 10.77.9.9 lladdr 02:00:00:00:00:09 dev kvw0 nud permanent
ip -n "$namespace" neigh add 10.77.9.10 lladdr 02:00:00:00:00:0a dev kvw0 nud permanent

# Everything of Wine, its server included, runs inside the namespace, so that the programs see
# its adapters and never the host's.
in_namespace() { ip netns exec "$namespace" "$@"; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  in_namespace timeout -k 5 180 wineboot --init >/dev/null 2>&1
  in_namespace timeout -k 5 60 wineserver -w
fi
prefixed=$(date +%s)

# 4. The tests. test_sim_udp needs every loopback address bound on its own, which Wine does not
# do (tests/sim/CMakeLists.txt); it is built for a run on Windows.
status=0
in_namespace env KAVELO_TEST_ADAPTER=10.77.9.1/255.255.255.0 KAVELO_TEST_ARP=10.77.9.9,10.77.9.10 \
  ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -LE per-address-loopback || status=1
in_namespace timeout -k 5 60 wineserver -k || true
tested=$(date +%s)

# 5. The loopback exchange, in namespaces of its own.
bash tests/windows/compare_sim_exchange.sh "$linux_build_dir/kavelo-cli" \
  "$linux_build_dir/sim/kavelo-sim" "$build_dir/sim/kavelo-sim.exe" \
  "$build_dir/tests/windows/set-event.exe" "$build_dir/exchange" || status=1
finished=$(date +%s)

echo "cross-windows: build $((built - started)) s, Wine prefix $((prefixed - built)) s," \
  "tests $((tested - prefixed)) s, exchange $((finished - tested)) s, in all $((finished - started)) s"
if [ $status -eq 0 ]; then
  echo "PASS: the Windows platform layer and simulator under Wine"
else
  echo "FAIL: the Windows platform layer and simulator under Wine"
fi
exit $status
